/*
 * Writes through a QSaveFile, whose commit puts the new file in place; a failure before that
 * leaves the old one.
 */
#include "platform/qt/SaveWhole.h"

#include <QSaveFile>

bool SaveWhole(const QString& path, const QByteArray& bytes, QString& reason)
{
    reason.clear();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        return false;
    }
    qint64 done = 0;
    // A write may take only part of the bytes, so the rest is offered again. Empty input skips the
    // loop and commits an empty file.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0) {
            // The commit forgets why the write failed: keep it now.
            if (file.error() != QFileDevice::NoError)
                reason = file.errorString();
            file.cancelWriting();
            // After cancelWriting this only discards the temporary file.
            file.commit();
            return false;
        }
        done += n;
    }
    if (!file.commit()) {
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        return false;
    }
    return true;
}
