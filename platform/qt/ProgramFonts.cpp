#include "platform/qt/ProgramFonts.h"

#include "platform/Fonts.h"
#include "platform/qt/ResidentPages.h"
#include "resources/Resources.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStringList>
#include <QtMath>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FaceEntry {
    const char* face;
    const char* file;
    const char* family; // family name inside the file
    int pixelSize;
    bool bold;
    bool antialias;
    int cellAdvance; // 0: the font's own advances
    int stretch;     // width in percent of the face's normal width
    bool atStart;    // registered with the others, else when first asked for
};

// The program's faces. Pixel sizes make the cell heights match the names
// (Verdana13: 13 px cells); Digit911 is a 9 x 11 seven-segment cell.
constexpr std::array<FaceEntry, 6> kFaces{{
    // The small face of short value labels ("10 min" in 28 px): narrowed.
    {"Sans", "DejaVuSans.ttf", "DejaVu Sans", 9, false, true, 0, 85, true},
    {"Verdana13", "DejaVuSans.ttf", "DejaVu Sans", 11, false, true, 0, 100, true},
    {"Verdana13A", "DejaVuSans-Bold.ttf", "DejaVu Sans", 11, true, true, 0, 100, true},
    {"Verdana12", "DejaVuSans.ttf", "DejaVu Sans", 10, false, true, 0, 100, true},
    {"Digit911", "DSEG7Classic-Bold.ttf", "DSEG7 Classic", 11, true, false, 9, 100, true},
    {"Hand14", "DejaVuSansMono-Bold.ttf", "DejaVu Sans Mono", 12, true, true, 0, 100, false},
}};

constexpr const char* kFallbackFamily = "DejaVu Sans";

// Registrations made by AddProgramFonts: file name to Qt's font id. The
// font database is process-wide, so this record of it is too.
class Registry {
public:
    static Registry& Instance()
    {
        static Registry registry;
        return registry;
    }

    // The faces that can be drawn: those registered now and those whose
    // file is there to be registered when first asked for.
    int Add()
    {
        const std::lock_guard lock(mutex_);
        int faces = 0;
        for (const FaceEntry& entry : kFaces) {
            if (entry.atStart ? RegisterFile(entry.file) : !FontFileData(entry.file).empty())
                ++faces;
        }
        added_ = true;
        return faces;
    }

    // Registers the file of a face left for later, while the program's
    // faces are in.
    void AddLate(const FaceEntry& entry)
    {
        const std::lock_guard lock(mutex_);
        if (added_ && !entry.atStart)
            RegisterFile(entry.file);
    }

    bool Remove()
    {
        const std::lock_guard lock(mutex_);
        if (ids_.empty())
            return false;
        if (held_)
            return true;
        bool ok = true;
        for (const auto& [file, id] : ids_)
            ok = QFontDatabase::removeApplicationFont(id) && ok;
        ids_.clear();
        added_ = false;
        ++generation_;
        return ok;
    }

    bool Loaded() const
    {
        const std::lock_guard lock(mutex_);
        return !ids_.empty();
    }

    // Changes whenever faces are added or removed: what was resolved before
    // may name faces that are no longer there, or miss new ones.
    unsigned Generation() const
    {
        return generation_.load(std::memory_order_acquire);
    }

    void Hold(bool held)
    {
        const std::lock_guard lock(mutex_);
        held_ = held;
    }

private:
    bool RegisterFile(const std::string& file)
    {
        if (ids_.count(file) != 0)
            return true;
        const std::span<const unsigned char> data = FontFileData(file);
        if (data.empty())
            return false;
        // The embedded bytes stay for the whole run: the database reads them
        // where they are, with no copy.
        const QByteArray bytes =
            QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()), static_cast<qsizetype>(data.size()));
        const int id = QFontDatabase::addApplicationFontFromData(bytes);
        if (id < 0)
            return false;
        // Registering read the whole file; drawing reads only the glyphs
        // it draws, which come back as they are needed.
        ReleaseResidentPages(data);
        ids_[file] = id;
        ++generation_;
        return true;
    }

    mutable std::mutex mutex_;
    std::map<std::string, int> ids_;
    bool added_ = false;
    bool held_ = false;
    std::atomic<unsigned> generation_{1};
};

const FaceEntry* FindFace(const std::string& face)
{
    for (const FaceEntry& entry : kFaces) {
        if (face == entry.face)
            return &entry;
    }
    return nullptr;
}

QFont BaseFont(const char* family, int pixelSize, bool bold, bool antialias, int stretch = 100)
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixelSize);
    if (stretch != 100)
        font.setStretch(stretch);
    font.setBold(bold);
    font.setKerning(false); // cell layout: widths are the sum of advances
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(antialias ? QFont::NoSubpixelAntialias : QFont::NoAntialias);
    return font;
}

// Requested tenths of a point at 96 pixels per inch, never unreadably small.
int FallbackPixelSize(int pointSize)
{
    constexpr int kMinimum = 8;
    constexpr int kDefault = 11;
    if (pointSize <= 0)
        return kDefault;
    return std::max(kMinimum, qRound(pointSize / 10.0 * 96.0 / 72.0));
}

} // namespace

namespace fonts {

int AddProgramFonts()
{
    return Registry::Instance().Add();
}

bool RemoveProgramFonts()
{
    return Registry::Instance().Remove();
}

bool ProgramFontsLoaded()
{
    return Registry::Instance().Loaded();
}

void HoldProgramFonts(bool held)
{
    Registry::Instance().Hold(held);
}

} // namespace fonts

namespace programfonts {

namespace {

ResolvedFont ResolveAfresh(const FontRequest& request, int charExtra)
{
    const FaceEntry* entry = FindFace(request.face);
    if (entry != nullptr)
        Registry::Instance().AddLate(*entry);
    ResolvedFont resolved;
    resolved.font = entry != nullptr
                        ? BaseFont(entry->family, entry->pixelSize, entry->bold, entry->antialias, entry->stretch)
                        : BaseFont(kFallbackFamily, FallbackPixelSize(request.pointSize), false, true);

    const QFontMetricsF metrics(resolved.font);
    qreal spacing = charExtra;
    if (entry != nullptr && entry->cellAdvance > 0) {
        spacing += entry->cellAdvance - metrics.horizontalAdvance(QLatin1Char('8'));
        resolved.blankAsCell = true;
    }
    if (spacing != 0.0)
        resolved.font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);

    // Tiny tolerances keep exact metrics (11.0) from rounding up a pixel.
    constexpr qreal kTolerance = 0.01;
    resolved.ascent = qCeil(metrics.ascent() - kTolerance);
    resolved.cellHeight = qCeil(metrics.ascent() + metrics.descent() - kTolerance);
    return resolved;
}

// The latest `N` results of one kind on this thread, forgotten when the
// program's faces change: what they say may be wrong from then on.
template <typename Entry, std::size_t N>
class Kept {
public:
    template <typename Match>
    const Entry* Find(Match match)
    {
        const unsigned generation = Registry::Instance().Generation();
        if (generation != generation_) {
            entries_.clear();
            next_ = 0;
            generation_ = generation;
        }
        for (const Entry& entry : entries_) {
            if (match(entry))
                return &entry;
        }
        return nullptr;
    }

    void Keep(Entry entry)
    {
        if (entries_.size() < N) {
            entries_.push_back(std::move(entry));
            return;
        }
        entries_[next_] = std::move(entry);
        next_ = (next_ + 1) % N;
    }

private:
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    unsigned generation_ = 0;
};

} // namespace

ResolvedFont Resolve(const FontRequest& request, int charExtra)
{
    // The window draws a handful of faces over and over.
    struct Resolved {
        FontRequest request;
        int charExtra;
        ResolvedFont font;
    };
    thread_local Kept<Resolved, 32> kept;
    const Resolved* found = kept.Find([&](const Resolved& r) {
        return r.charExtra == charExtra && r.request.pointSize == request.pointSize && r.request.face == request.face;
    });
    if (found != nullptr)
        return found->font;
    ResolvedFont resolved = ResolveAfresh(request, charExtra);
    kept.Keep({request, charExtra, resolved});
    return resolved;
}

int Width(const QString& text, const ResolvedFont& font)
{
    // Right-aligned and centred labels measure the same few texts again on
    // every repaint.
    struct Measured {
        QString text;
        QFont font;
        int width;
    };
    thread_local Kept<Measured, 64> kept;
    const Measured* found = kept.Find([&](const Measured& m) { return m.text == text && m.font == font.font; });
    if (found != nullptr)
        return found->width;
    const int width = qRound(QFontMetricsF(font.font).horizontalAdvance(text));
    kept.Keep({text, font.font, width});
    return width;
}

QString ToQString(std::string_view text)
{
    const QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    const QString utf8 = QString::fromUtf8(bytes);
    const bool lossy = utf8.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD");
    return lossy ? QString::fromLatin1(bytes) : utf8;
}

QString DisplayText(std::string_view text, const ResolvedFont& font)
{
    QString s = ToQString(text);
    // The seven-segment face's space is narrow; its '!' is the blank digit.
    if (font.blankAsCell)
        s.replace(QLatin1Char(' '), QLatin1Char('!'));
    return s;
}

} // namespace programfonts
