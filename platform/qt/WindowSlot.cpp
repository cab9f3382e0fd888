/*
 * Tries numbered lock files in turn and keeps the first it can lock open, so the descriptor's
 * lifetime is the claim.
 */
#include "platform/qt/WindowSlot.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

WindowSlot::WindowSlot(const QString& folder)
{
    if (folder.isEmpty())
        return;
    for (int n = 0; n < kSlots; ++n) {
        const QByteArray path = QFile::encodeName(folder + QStringLiteral("/trx-editor-window-%1.lock").arg(n));
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0)
            continue;
        // The lock belongs to this open, so a second WindowSlot in the same process also moves on
        // from 0 to 1.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            index_ = n;
            return;
        }
        ::close(fd);
    }
    // Every slot held: the window takes the first place.
}

WindowSlot::~WindowSlot()
{
    // Closing frees the slot; the file stays for reuse.
    if (fd_ >= 0)
        ::close(fd_);
}
