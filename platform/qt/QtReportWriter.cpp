#include "platform/qt/QtReportWriter.h"

#include "platform/qt/SaveWhole.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The edit page's graph: 20 Hz to 20 kHz, 18 dB up and down.
constexpr double kLowHz = 20.0;
constexpr double kHighHz = 20000.0;
constexpr double kRangeDb = 18.0;
constexpr int kGridDb[] = {-18, -12, -6, 0, 6, 12, 18};
constexpr double kGridHz[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

QString HzLabel(double hz)
{
    return hz >= 1000 ? QStringLiteral("%1k").arg(hz / 1000) : QString::number(hz);
}

// x and y in 0..1 of the graph for a frequency and a level.
double XOf(double hz)
{
    return std::log10(std::clamp(hz, kLowHz, kHighHz) / kLowHz) / std::log10(kHighHz / kLowHz);
}

double YOf(double db)
{
    return 0.5 - std::clamp(db, -kRangeDb, kRangeDb) / (2 * kRangeDb);
}

QString Svg(const ReportLoudspeaker& speaker)
{
    constexpr int w = 523;
    constexpr int h = 145;
    constexpr int left = 34;
    constexpr int bottom = 22;
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 -6 %1 %2\" role=\"img\" aria-label=\"EQ response\">\n")
                      .arg(w + left + 8)
                      .arg(h + bottom + 10);
    svg += QStringLiteral("<rect x=\"%1\" y=\"2\" width=\"%2\" height=\"%3\" fill=\"#10181c\"/>\n")
               .arg(left)
               .arg(w)
               .arg(h);
    for (double hz : kGridHz) {
        const double x = left + XOf(hz) * w;
        svg += QStringLiteral("<line x1=\"%1\" y1=\"2\" x2=\"%1\" y2=\"%2\" stroke=\"#3a4a50\"/>"
                              "<text x=\"%1\" y=\"%3\" font-size=\"10\" text-anchor=\"middle\">%4</text>\n")
                   .arg(x, 0, 'f', 1)
                   .arg(h + 2)
                   .arg(h + 18)
                   .arg(HzLabel(hz));
    }
    for (int db : kGridDb) {
        const double y = 2 + YOf(db) * h;
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\" font-size=\"10\" text-anchor=\"end\">%7</text>\n")
                   .arg(left)
                   .arg(y, 0, 'f', 1)
                   .arg(left + w)
                   .arg(db == 0 ? QStringLiteral("#70858c") : QStringLiteral("#3a4a50"))
                   .arg(left - 4)
                   .arg(y + 3, 0, 'f', 1)
                   .arg(db);
    }
    QString points;
    for (std::size_t i = 0; i < speaker.responseDb.size() && i < speaker.responseHz.size(); ++i) {
        points += QStringLiteral("%1,%2 ")
                      .arg(left + XOf(speaker.responseHz[i]) * w, 0, 'f', 1)
                      .arg(2 + YOf(speaker.responseDb[i]) * h, 0, 'f', 1);
    }
    svg += QStringLiteral("<polyline fill=\"none\" stroke=\"#38e0ff\" stroke-width=\"1.5\" points=\"%1\"/>\n")
               .arg(points.trimmed());
    svg += QStringLiteral("</svg>\n");
    return svg;
}

QString Table(const std::vector<ReportLoudspeaker::Field>& fields, const QString& cls)
{
    QString html = QStringLiteral("<table class=\"%1\">\n").arg(cls);
    for (const auto& [label, value] : fields) {
        html +=
            QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Q(label).toHtmlEscaped(), Q(value).toHtmlEscaped());
    }
    html += QStringLiteral("</table>\n");
    return html;
}

// The reason a report file cannot be written, found by trying it as the
// save would.
std::string ReasonFor(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return std::strerror(EISDIR);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    return "the file could not be written";
}

// Page geometry in points (1/72 inch) of an A4 page with 15 mm margins.
class PdfPage {
public:
    explicit PdfPage(QPainter& painter) : p_(painter)
    {
        const QRect r = p_.viewport();
        width_ = r.width();
        height_ = r.height();
    }
    void Text(const QFont& font, const QString& text, int x, int& y, int width = -1)
    {
        p_.setFont(font);
        const QFontMetrics fm(font, p_.device());
        p_.drawText(QRect(x, y, width < 0 ? width_ - x : width, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += fm.height();
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    QPainter& Painter() { return p_; }

private:
    QPainter& p_;
    int width_ = 0;
    int height_ = 0;
};

void DrawGraph(QPainter& p, const ReportLoudspeaker& speaker, const QRect& area, const QFont& small)
{
    const QFontMetrics fm(small, p.device());
    const int left = area.left() + fm.horizontalAdvance(QStringLiteral("-18 ")) + 4;
    // The frequencies stand below the lowest level's label.
    const QRect plot(left, area.top() + fm.height() / 2, area.right() - left, area.height() - fm.height() * 2 - 4);
    p.fillRect(plot, QColor(0x10, 0x18, 0x1c));
    p.setFont(small);
    for (double hz : kGridHz) {
        const int x = plot.left() + static_cast<int>(XOf(hz) * plot.width());
        p.setPen(QColor(0x3a, 0x4a, 0x50));
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(Qt::black);
        p.drawText(QRect(x - 30, plot.bottom() + fm.height() / 2 + 2, 60, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   HzLabel(hz));
    }
    for (int db : kGridDb) {
        const int y = plot.top() + static_cast<int>(YOf(db) * plot.height());
        p.setPen(db == 0 ? QColor(0x70, 0x85, 0x8c) : QColor(0x3a, 0x4a, 0x50));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y - fm.height() / 2, left - area.left() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(db));
    }
    QPainterPath curve;
    for (std::size_t i = 0; i < speaker.responseDb.size() && i < speaker.responseHz.size(); ++i) {
        const QPointF point(plot.left() + XOf(speaker.responseHz[i]) * plot.width(),
                            plot.top() + YOf(speaker.responseDb[i]) * plot.height());
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x38, 0xe0, 0xff), 1.5));
    p.drawPath(curve);
    p.restore();
}

bool WritePdf(const SettingsReport& report, QIODevice& device)
{
    QPdfWriter writer(&device);
    writer.setTitle(Q(report.title));
    writer.setCreator(QStringLiteral("T:RX Editor"));
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    PdfPage page(painter);
    const QString family = QStringLiteral("DejaVu Sans");
    // Without shaping no ligature stands for "ffl": the text can be
    // searched and copied as it reads.
    const auto font = [&family](int points, int weight) {
        QFont f(family, points, weight);
        f.setStyleStrategy(QFont::PreferNoShaping);
        return f;
    };
    const QFont title = font(16, QFont::Bold);
    const QFont heading = font(12, QFont::Bold);
    const QFont body = font(9, QFont::Normal);
    const QFont bold = font(9, QFont::Bold);
    const QFont small = font(7, QFont::Normal);

    const std::size_t count = std::max<std::size_t>(report.loudspeakers.size(), 1);
    for (std::size_t n = 0; n < count; ++n) {
        if (n > 0)
            writer.newPage();
        int y = 0;
        page.Text(title, Q(report.title), 0, y);
        page.Text(body, QStringLiteral("Project: %1").arg(Q(report.projectFile)), 0, y);
        page.Text(body, QStringLiteral("Date: %1").arg(Q(report.date)), 0, y);
        y += 10;
        if (report.loudspeakers.empty()) {
            page.Text(body, QStringLiteral("The system has no member loudspeakers."), 0, y);
            break;
        }
        const ReportLoudspeaker& speaker = report.loudspeakers[n];
        page.Text(heading, Q(speaker.title), 0, y);
        y += 4;
        const int labelWidth = 90;
        for (const auto& [label, value] : speaker.identity) {
            int ly = y;
            page.Text(bold, Q(label), 0, ly, labelWidth);
            page.Text(body, Q(value), labelWidth, y);
        }
        y += 8;
        const QRect graph(0, y, std::min(page.Width(), 523 + 40), 170);
        DrawGraph(painter, speaker, graph, small);
        y += graph.height() + 10;
        // The settings in two columns.
        const std::size_t half = (speaker.settings.size() + 1) / 2;
        const int column = page.Width() / 2;
        const int top = y;
        int bottom = y;
        for (std::size_t i = 0; i < speaker.settings.size(); ++i) {
            if (i == half)
                y = top;
            const int x = i < half ? 0 : column;
            int ly = y;
            page.Text(bold, Q(speaker.settings[i].first), x, ly, 150);
            page.Text(body, Q(speaker.settings[i].second), x + 150, y, column - 150);
            bottom = std::max(bottom, y);
        }
        (void)bottom;
    }
    return painter.end();
}

} // namespace

bool QtReportWriter::IsHtmlPath(const std::string& path)
{
    const QString suffix = QFileInfo(Q(path)).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

QString QtReportWriter::Html(const SettingsReport& report)
{
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
            "body { font-family: 'DejaVu Sans', sans-serif; margin: 2em; color: #111; }\n"
            "section { page-break-after: always; margin-bottom: 2em; }\n"
            "table { border-collapse: collapse; margin: 0.5em 0; }\n"
            "th { text-align: left; padding: 0.1em 1em 0.1em 0; }\n"
            "td { padding: 0.1em 1em 0.1em 0; }\n"
            "svg text { fill: #111; font-family: 'DejaVu Sans', sans-serif; }\n"
            "</style>\n</head>\n<body>\n")
            .arg(Q(report.title).toHtmlEscaped());
    html += QStringLiteral("<h1>%1</h1>\n<p class=\"project\">Project: %2</p>\n<p class=\"date\">Date: %3</p>\n")
                .arg(Q(report.title).toHtmlEscaped(), Q(report.projectFile).toHtmlEscaped(),
                     Q(report.date).toHtmlEscaped());
    if (report.loudspeakers.empty())
        html += QStringLiteral("<p>The system has no member loudspeakers.</p>\n");
    for (const ReportLoudspeaker& speaker : report.loudspeakers) {
        html += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(Q(speaker.title).toHtmlEscaped());
        html += Table(speaker.identity, QStringLiteral("identity"));
        html += Svg(speaker);
        html += Table(speaker.settings, QStringLiteral("settings"));
        html += QStringLiteral("</section>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    return html;
}

IReportWriter::Result QtReportWriter::Write(const SettingsReport& report, const std::string& path)
{
    const QString name = QFile::decodeName(path.c_str());
    // The system's reason for the write that failed; where there is none,
    // what trying the path shows.
    const auto save = [&](const QByteArray& bytes) -> Result {
        QString reason;
        if (SaveWhole(name, bytes, reason))
            return {true, {}};
        return {false, reason.isEmpty() ? ReasonFor(path) : reason.toStdString()};
    };
    if (IsHtmlPath(path))
        return save(Html(report).toUtf8());
    // QPdfWriter says nothing of a file it cannot make: try it first.
    if (QFileInfo(name).isDir())
        return {false, std::strerror(EISDIR)};
    {
        QFile probe(name);
        const bool existed = probe.exists();
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            return {false, ReasonFor(path)};
        probe.close();
        if (!existed)
            probe.remove();
    }
    // Laid out in memory, so that the file is written whole or not at all.
    QBuffer pdf;
    pdf.open(QIODevice::WriteOnly);
    if (!WritePdf(report, pdf))
        return {false, ReasonFor(path)};
    pdf.close();
    return save(pdf.data());
}
