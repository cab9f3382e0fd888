/*
 * Turns a settings report into an HTML page or an A4 PDF and saves it under the given path. The
 * path's suffix picks the branch: HTML is built as one string, with the curves as SVG, while the
 * PDF is painted into a memory buffer. Both branches hand their finished bytes to SaveWhole, and a
 * failure comes back as a reason text in the Result. XOf and YOf place the curve for both graphs,
 * so the two formats scale and pin values alike. In the PDF, a running y goes by reference through
 * the drawing calls, which makes their order the layout.
 */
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
#include <numeric>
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
    // The scale is logarithmic, so 200 Hz gives log10(10) / log10(1000) = 1/3. The clamp comes
    // before the logarithm, so zero or a negative frequency lands on the left edge instead of
    // giving no usable number.
    return std::log10(std::clamp(hz, kLowHz, kHighHz) / kLowHz) / std::log10(kHighHz / kLowHz);
}

double YOf(double db)
{
    // The level is turned over because y grows downwards in SVG and in QPainter: +18 dB gives 0, 0
    // dB gives 0.5 and -18 dB gives 1. Levels beyond the range stay on the nearer edge.
    return 0.5 - std::clamp(db, -kRangeDb, kRangeDb) / (2 * kRangeDb);
}

// A light, printable graph: white ground, grey grid, a dark curve.
const QColor kGraphGround(0xff, 0xff, 0xff);
const QColor kGraphGrid(0xd0, 0xd4, 0xd8);
const QColor kGraphZero(0x80, 0x88, 0x90);
const QColor kGraphCurve(0x10, 0x40, 0x90);
const QColor kTableHead(0xe8, 0xeb, 0xee);
const QColor kTableRule(0xb8, 0xbe, 0xc4);

QString PageText(int page, int pages)
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pages);
}

QString Svg(const ReportLoudspeaker& speaker)
{
    constexpr int w = 523;
    constexpr int h = 145;
    constexpr int left = 34;
    constexpr int bottom = 22;
    // The plot's box starts at x 34, y 2; the rest of the 565 by 177 drawing is room for labels.
    // The view starts at -6 because the +18 dB label has its baseline at y 5 and would lose its
    // top at 0.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                                 "viewBox=\"0 -6 %1 %2\" role=\"img\" aria-label=\"EQ response\">\n")
                      .arg(w + left + 8)
                      .arg(h + bottom + 10);
    svg += QStringLiteral("<rect x=\"%1\" y=\"2\" width=\"%2\" height=\"%3\" fill=\"%4\" stroke=\"%5\"/>\n")
               .arg(left)
               .arg(w)
               .arg(h)
               .arg(kGraphGround.name(), kGraphZero.name());
    for (double hz : kGridHz) {
        const double x = left + XOf(hz) * w;
        // The calls to arg fill the lowest number still open, wherever it stands in the text, so
        // the grid colour goes last as %5. For 200 Hz, x is 34 + 523 / 3 = 208.3.
        svg += QStringLiteral("<line x1=\"%1\" y1=\"2\" x2=\"%1\" y2=\"%2\" stroke=\"%5\"/>"
                              "<text x=\"%1\" y=\"%3\" font-size=\"10\" text-anchor=\"middle\">%4</text>\n")
                   .arg(x, 0, 'f', 1)
                   .arg(h + 2)
                   .arg(h + 18)
                   .arg(HzLabel(hz), kGraphGrid.name());
    }
    for (int db : kGridDb) {
        const double y = 2 + YOf(db) * h;
        svg += QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%2\" stroke=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\" font-size=\"10\" text-anchor=\"end\">%7</text>\n")
                   .arg(left)
                   .arg(y, 0, 'f', 1)
                   .arg(left + w)
                   .arg(db == 0 ? kGraphZero.name() : kGraphGrid.name())
                   .arg(left - 4)
                   .arg(y + 3, 0, 'f', 1)
                   .arg(db);
    }
    QString points;
    // The shorter of the two lists sets the number of points, so a level without a frequency, or
    // the reverse, is not drawn. With no points the polyline stays empty and the grid still shows.
    for (std::size_t i = 0; i < speaker.responseDb.size() && i < speaker.responseHz.size(); ++i) {
        points += QStringLiteral("%1,%2 ")
                      .arg(left + XOf(speaker.responseHz[i]) * w, 0, 'f', 1)
                      .arg(2 + YOf(speaker.responseDb[i]) * h, 0, 'f', 1);
    }
    svg += QStringLiteral("<polyline fill=\"none\" stroke=\"%1\" stroke-width=\"1.5\" points=\"%2\"/>\n")
               .arg(kGraphCurve.name(), points.trimmed());
    svg += QStringLiteral("</svg>\n");
    return svg;
}

// `cls` goes into the markup unescaped, so it must be a plain class name, as the literals passed
// by Html are. Labels and values are escaped.
QString Fields(const std::vector<ReportLoudspeaker::Field>& fields, const QString& cls)
{
    QString html = QStringLiteral("<table class=\"%1\">\n").arg(cls);
    for (const auto& [label, value] : fields) {
        // Both texts go into one arg call, which fills them in a single pass. With two calls in a
        // row, a label containing "%2" would be replaced by the value.
        html +=
            QStringLiteral("<tr><th>%1</th><td>%2</td></tr>\n").arg(Q(label).toHtmlEscaped(), Q(value).toHtmlEscaped());
    }
    html += QStringLiteral("</table>\n");
    return html;
}

QString Grid(const ReportTable& table, const QString& cls)
{
    QString html = QStringLiteral("<table class=\"%1\">\n<tr>").arg(cls);
    for (const std::string& cell : table.header)
        html += QStringLiteral("<th>%1</th>").arg(Q(cell).toHtmlEscaped());
    html += QStringLiteral("</tr>\n");
    for (const auto& row : table.rows) {
        html += QStringLiteral("<tr>");
        for (const std::string& cell : row)
            html += QStringLiteral("<td>%1</td>").arg(Q(cell).toHtmlEscaped());
        html += QStringLiteral("</tr>\n");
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
    // Append mode without truncation leaves an existing file's contents alone during the trial,
    // and O_NONBLOCK keeps a pipe with no reader from holding up the program.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    // The path can be opened after all, so errno has nothing to tell and a general text has to do.
    return "the file could not be written";
}

// Drawing on an A4 page in points (1/72 inch) with 15 mm margins: text
// lines and tables from the top down, the page number at the foot.
class PdfPage {
public:
    // The painter must already be active, since the page's size is read from its viewport here,
    // and it must outlive this object, which keeps a reference to it. The size is read once and
    // serves all pages.
    explicit PdfPage(QPainter& painter) : p_(painter)
    {
        const QRect r = p_.viewport();
        width_ = r.width();
        height_ = r.height();
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    QPainter& Painter() { return p_; }

    // Draws one line, cut with an ellipsis where it is too long, and moves y down to the line's
    // foot so that the next call continues there. A negative width means everything from x to the
    // right margin.
    void Text(const QFont& font, const QString& text, int x, int& y, int width = -1, QColor colour = Qt::black)
    {
        p_.setFont(font);
        p_.setPen(colour);
        // Measured for the painter's device, because the PDF's resolution and the screen's can
        // differ and the text would then be cut at the wrong width.
        const QFontMetrics fm(font, p_.device());
        const int w = width < 0 ? width_ - x : width;
        p_.drawText(QRect(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(text, Qt::ElideRight, w));
        y += fm.height();
    }

    // Label and value pairs, the labels bold, in `columns` columns.
    void FieldList(const std::vector<ReportLoudspeaker::Field>& fields, const QFont& bold, const QFont& body,
                   int labelWidth, int columns, int& y)
    {
        // Rounded up, so the earlier columns take the surplus: seven fields in two columns give (7
        // + 2 - 1) / 2 = 4, that is four on the left and three on the right. Without fields it is
        // 0, which the checks below allow for.
        const std::size_t perColumn =
            (fields.size() + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(std::max(columns, 1));
        const int columnWidth = width_ / std::max(columns, 1);
        const int top = y;
        int bottom = y;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (perColumn > 0 && i % perColumn == 0)
                y = top;
            const int x = perColumn > 0 ? static_cast<int>(i / perColumn) * columnWidth : 0;
            // The label advances a copy of y, so its value is drawn on the same line and y moves
            // once per pair.
            int ly = y;
            Text(bold, Q(fields[i].first), x, ly, labelWidth);
            Text(body, Q(fields[i].second), x + labelWidth, y, columnWidth - labelWidth - 6);
            bottom = std::max(bottom, y);
        }
        // The caller goes on below the longest column, not below the last one, which may be
        // shorter.
        y = bottom;
    }

    // A ruled table, its heading row shaded; `shares` divide the width.
    void Table(const ReportTable& table, const std::vector<int>& shares, const QFont& bold, const QFont& body, int& y)
    {
        // The shares are proportions and need not add up to 100. With shares adding up to 93 and a
        // width of 510, a first share of 17 ends at 510 * 17 / 93 = 93. Each column is rounded
        // down, so the last edge can fall slightly short of the right margin.
        const int total = std::accumulate(shares.begin(), shares.end(), 0);
        std::vector<int> xs{0};
        for (int share : shares)
            xs.push_back(xs.back() + width_ * share / std::max(total, 1));
        const QFontMetrics fm(body, p_.device());
        const int rowHeight = fm.height() + 4;
        // Draws one row at y and moves y to the row's foot, where the rule is drawn. The shading
        // has to come before the text, which it would otherwise cover.
        const auto row = [&](const std::vector<std::string>& cells, const QFont& font, bool head) {
            if (head)
                p_.fillRect(QRect(0, y, width_, rowHeight), kTableHead);
            p_.setFont(font);
            p_.setPen(Qt::black);
            const QFontMetrics metrics(font, p_.device());
            // `xs` holds one edge more than there are columns. Cells beyond the last column are
            // left out, and a row with fewer cells leaves the rest blank.
            for (std::size_t c = 0; c < cells.size() && c + 1 < xs.size(); ++c) {
                const int w = xs[c + 1] - xs[c] - 4;
                p_.drawText(QRect(xs[c] + 2, y, w, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                            metrics.elidedText(Q(cells[c]), Qt::ElideRight, w));
            }
            y += rowHeight;
            p_.setPen(QPen(kTableRule, 0.5));
            p_.drawLine(0, y, width_, y);
        };
        p_.setPen(QPen(kTableRule, 0.5));
        p_.drawLine(0, y, width_, y);
        row(table.header, bold, true);
        for (const auto& cells : table.rows)
            row(cells, body, false);
    }

    // Placed from the page's height and not from the running y, so it can be drawn at any time
    // while its page is the current one.
    void Footer(const QFont& small, const QString& left, int page, int pages)
    {
        p_.setFont(small);
        p_.setPen(QColor(0x40, 0x40, 0x40));
        const QFontMetrics fm(small, p_.device());
        const QRect foot(0, height_ - fm.height(), width_, fm.height());
        p_.drawText(foot, Qt::AlignLeft | Qt::AlignVCenter, left);
        p_.drawText(foot, Qt::AlignRight | Qt::AlignVCenter, PageText(page, pages));
        p_.setPen(QPen(kTableRule, 0.5));
        p_.drawLine(0, foot.top() - 3, width_, foot.top() - 3);
    }

private:
    QPainter& p_;
    int width_ = 0;
    int height_ = 0;
};

void DrawGraph(QPainter& p, const ReportLoudspeaker& speaker, const QRect& area, const QFont& small)
{
    const QFontMetrics fm(small, p.device());
    // The left margin is measured from the widest level label, so the labels fit in whatever font
    // size is passed.
    const int left = area.left() + fm.horizontalAdvance(QStringLiteral("-18 dB ")) + 4;
    // The frequencies stand below the lowest level's label.
    const QRect plot(left, area.top() + fm.height() / 2, area.right() - left, area.height() - fm.height() * 2 - 4);
    p.fillRect(plot, kGraphGround);
    p.setFont(small);
    for (double hz : kGridHz) {
        const int x = plot.left() + static_cast<int>(XOf(hz) * plot.width());
        p.setPen(QPen(kGraphGrid, 0.5));
        p.drawLine(x, plot.top(), x, plot.bottom());
        p.setPen(Qt::black);
        p.drawText(QRect(x - 30, plot.bottom() + fm.height() / 2 + 2, 60, fm.height()), Qt::AlignHCenter | Qt::AlignTop,
                   HzLabel(hz) + (hz == kHighHz ? QStringLiteral(" Hz") : QString()));
    }
    for (int db : kGridDb) {
        const int y = plot.top() + static_cast<int>(YOf(db) * plot.height());
        p.setPen(QPen(db == 0 ? kGraphZero : kGraphGrid, 0.5));
        p.drawLine(plot.left(), y, plot.right(), y);
        p.setPen(Qt::black);
        p.drawText(QRect(area.left(), y - fm.height() / 2, left - area.left() - 4, fm.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1 dB").arg(db));
    }
    p.setPen(QPen(kGraphZero, 0.75));
    // drawRect and drawPath fill with the current brush; a brush here would paint over the grid.
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    QPainterPath curve;
    for (std::size_t i = 0; i < speaker.responseDb.size() && i < speaker.responseHz.size(); ++i) {
        const QPointF point(plot.left() + XOf(speaker.responseHz[i]) * plot.width(),
                            plot.top() + YOf(speaker.responseDb[i]) * plot.height());
        // The first point has to be a move, because a line added to an empty path starts at the
        // origin.
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    // Values are pinned to the plot's edges, but half of the 1.5 point pen would still stick out
    // there, hence the clip. Without save and restore the clip would stay on and cut off the
    // tables drawn next.
    p.save();
    p.setClipRect(plot);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kGraphCurve, 1.5));
    p.drawPath(curve);
    p.restore();
}

// The page setup comes before begin, which opens the first page, and each newPage after that opens
// another. False means that the painter could not start or finish on the device.
bool WritePdf(const SettingsReport& report, QIODevice& device)
{
    QPdfWriter writer(&device);
    writer.setTitle(Q(report.title));
    writer.setCreator(Q(report.generator));
    // At 72 dots per inch one drawing unit is one point, which the fixed gaps, column widths and
    // graph height in this function count on.
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    // Declared after the writer so that it is destroyed first: a painter must not outlive the
    // device it paints on.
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
    const QFont title = font(18, QFont::Bold);
    const QFont heading = font(12, QFont::Bold);
    const QFont body = font(9, QFont::Normal);
    const QFont bold = font(9, QFont::Bold);
    const QFont cell = font(7, QFont::Normal);
    const QFont cellBold = font(7, QFont::Bold);
    const QFont small = font(7, QFont::Normal);

    // One page for the installation and summary, then one per loudspeaker: three loudspeakers make
    // four pages. Html counts the same way, so the page numbers of both formats agree.
    const int pages = 1 + static_cast<int>(report.loudspeakers.size());
    QString project;
    // A value of "-" counts as no project name, and the footer then shows the report's title
    // alone. If several fields are called "Project", the last one with a name is used.
    for (const auto& [label, value] : report.installation) {
        if (label == "Project" && value != "-")
            project = Q(value);
    }
    const QString footer = Q(report.title) + (project.isEmpty() ? QString() : QStringLiteral(" \u2014 ") + project);

    // The first page: the installation and the summary of the system.
    int y = 0;
    page.Text(title, Q(report.title), 0, y);
    y += 4;
    page.Text(body, QStringLiteral("%1 \u2014 %2").arg(Q(report.date), Q(report.generator)), 0, y, -1,
              QColor(0x40, 0x40, 0x40));
    y += 14;
    page.FieldList(report.installation, bold, body, 90, 1, y);
    y += 18;
    page.Text(heading, QStringLiteral("Summary"), 0, y);
    y += 4;
    if (report.loudspeakers.empty()) {
        page.Text(body, QStringLiteral("The system has no member loudspeakers."), 0, y);
    } else {
        page.Table(report.summary, {17, 4, 6, 17, 7, 9, 8, 10, 9, 6}, cellBold, cell, y);
        y += 6;
        page.Text(small,
                  QStringLiteral("Level: output level. Heard: which of the loudspeaker's two sets of settings, "
                                 "A or B, plays."),
                  0, y, -1, QColor(0x40, 0x40, 0x40));
    }
    page.Footer(small, footer, 1, pages);

    // Then one page per loudspeaker.
    for (std::size_t n = 0; n < report.loudspeakers.size(); ++n) {
        // The painter stays active across pages, and y has to be set back by hand because it
        // belongs to this function.
        writer.newPage();
        const ReportLoudspeaker& speaker = report.loudspeakers[n];
        y = 0;
        page.Text(heading, Q(speaker.title), 0, y);
        y += 6;
        page.FieldList(speaker.identity, bold, body, 84, 2, y);
        y += 14;
        page.Text(bold, QStringLiteral("Equaliser response"), 0, y);
        y += 4;
        const QRect graph(0, y, page.Width(), 190);
        DrawGraph(painter, speaker, graph, small);
        // DrawGraph does not move y, so the graph's height is added here.
        y += graph.height() + 10;
        page.Table(speaker.equaliser, {8, 22, 18, 14, 12, 12}, cellBold, cell, y);
        y += 16;
        page.Text(bold, QStringLiteral("Settings"), 0, y);
        y += 4;
        page.FieldList(speaker.settings, bold, body, 130, 1, y);
        page.Footer(small, footer, static_cast<int>(n) + 2, pages);
    }
    // Ending the painter completes the document, so it must happen before the caller closes the
    // device and takes its bytes.
    return painter.end();
}

} // namespace

bool QtReportWriter::IsHtmlPath(const std::string& path)
{
    // Only what follows the last dot counts, in either case: "Report.HTM" is HTML, while
    // "report.html.pdf" and a name without a suffix become PDF.
    const QString suffix = QFileInfo(Q(path)).suffix().toLower();
    return suffix == QLatin1String("html") || suffix == QLatin1String("htm");
}

// Builds the whole page in memory without touching a file. Text from the report is escaped on its
// way in; the result of Svg is markup and goes in as it is. The sections follow the PDF's pages,
// and the style sheet breaks the page after each one when printing.
QString QtReportWriter::Html(const SettingsReport& report)
{
    const int pages = 1 + static_cast<int>(report.loudspeakers.size());
    // The style text passes through arg along with the title, so a percent sign followed by a
    // digit in it would be taken for a placeholder.
    QString html =
        QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n<style>\n"
            "body { font-family: 'DejaVu Sans', sans-serif; margin: 2em; color: #111; background: #fff; }\n"
            "section { page-break-after: always; margin-bottom: 2em; }\n"
            "table { border-collapse: collapse; margin: 0.5em 0; }\n"
            "table.summary th, table.summary td, table.equaliser th, table.equaliser td "
            "{ border-bottom: 1px solid #b8bec4; padding: 0.2em 0.8em 0.2em 0.3em; text-align: left; }\n"
            "table.summary th, table.equaliser th { background: #e8ebee; }\n"
            "th { text-align: left; padding: 0.1em 1em 0.1em 0; }\n"
            "td { padding: 0.1em 1em 0.1em 0; }\n"
            "p.page { color: #444; font-size: 0.8em; text-align: right; }\n"
            "svg text { fill: #111; font-family: 'DejaVu Sans', sans-serif; }\n"
            "</style>\n</head>\n<body>\n")
            .arg(Q(report.title).toHtmlEscaped());
    html +=
        QStringLiteral("<section>\n<h1>%1</h1>\n<p class=\"date\">%2 \u2014 %3</p>\n")
            .arg(Q(report.title).toHtmlEscaped(), Q(report.date).toHtmlEscaped(), Q(report.generator).toHtmlEscaped());
    html += Fields(report.installation, QStringLiteral("installation"));
    html += QStringLiteral("<h2>Summary</h2>\n");
    if (report.loudspeakers.empty())
        html += QStringLiteral("<p>The system has no member loudspeakers.</p>\n");
    else
        html += Grid(report.summary, QStringLiteral("summary"));
    html += QStringLiteral("<p class=\"page\">%1</p>\n</section>\n").arg(PageText(1, pages));
    int page = 1;
    for (const ReportLoudspeaker& speaker : report.loudspeakers) {
        html += QStringLiteral("<section>\n<h2>%1</h2>\n").arg(Q(speaker.title).toHtmlEscaped());
        html += Fields(speaker.identity, QStringLiteral("identity"));
        html += QStringLiteral("<h3>Equaliser response</h3>\n");
        html += Svg(speaker);
        html += Grid(speaker.equaliser, QStringLiteral("equaliser"));
        html += QStringLiteral("<h3>Settings</h3>\n");
        html += Fields(speaker.settings, QStringLiteral("settings"));
        html += QStringLiteral("<p class=\"page\">%1</p>\n</section>\n").arg(PageText(++page, pages));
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
        // SaveWhole fills this in when it can name the cause; left empty, it makes ReasonFor try
        // the path.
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
        // Asked before opening, since opening creates a missing file. Append mode keeps an
        // existing file's contents, and a file made just by this trial is removed again, so a
        // failed layout leaves nothing behind.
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
    // A failure here has touched just the buffer; the file at the path is replaced by nothing
    // until save runs.
    if (!WritePdf(report, pdf))
        return {false, ReasonFor(path)};
    pdf.close();
    return save(pdf.data());
}
