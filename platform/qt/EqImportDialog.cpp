/*
 * Shows an import preview as a graph with text labels under it and lets the user accept or refuse
 * it. The constructor reads the preview once for the labels, while the graph keeps a reference and
 * reads the curves again at each repaint, so the preview has to outlive the dialog. Nothing is
 * changed here: Apply ends in accept(), Cancel in reject(), and the caller acts on the dialog's
 * result.
 */
#include "platform/qt/EqImportDialog.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// The two curves on a light graph: 20 Hz to 20 kHz across, ±18 dB up and down.
class CurvesView final : public QWidget {
public:
    CurvesView(const EqImportPreview& preview, QWidget* parent) : QWidget(parent), preview_(preview)
    {
        setObjectName(QStringLiteral("eqImportCurves"));
        setFixedSize(kLeft + kWidth + 12, kTop + kHeight + 24);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), QColor(0xF4, 0xF4, 0xF0));
        const QRectF plot(kLeft, kTop, kWidth, kHeight);
        p.fillRect(plot, Qt::white);
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        // The labels need a darker pen than the grid, so the grid colour is set again at the end
        // of each round for the next line.
        for (int db = -18; db <= 18; db += 6) {
            const double y = Y(db);
            p.drawLine(QPointF(kLeft, y), QPointF(kLeft + kWidth, y));
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRectF(0, y - 8, kLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db));
            p.setPen(QColor(0xD0, 0xD0, 0xD0));
        }
        const struct {
            double hz;
            const char* text;
        } marks[] = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
                     {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
        for (const auto& m : marks) {
            // The range covers three decades, so each takes a third of the width: 200 Hz is one
            // decade above 20 Hz and lands at 36 + 522 / 3 = 210.
            const double x = kLeft + std::log10(m.hz / 20.0) / 3.0 * kWidth;
            p.setPen(QColor(0xD0, 0xD0, 0xD0));
            p.drawLine(QPointF(x, kTop), QPointF(x, kTop + kHeight));
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRectF(x - 20, kTop + kHeight + 2, 40, 16), Qt::AlignCenter, QString::fromLatin1(m.text));
        }
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(plot);
        // Curve values may lie far outside ±18 dB; the clip cuts them at the frame instead of
        // letting them run over the labels. It is set after the labels, which lie outside the
        // plot.
        p.setClipRect(plot);
        // The fitted curve comes second and so lies on top where the two meet. Both colours are
        // repeated in the dialog's legend and must change together with it.
        Draw(p, preview_.imported, QPen(QColor(0xE0, 0x70, 0x10), 2.0, Qt::DashLine));
        Draw(p, preview_.fitted, QPen(QColor(0x10, 0x80, 0x30), 2.0));
    }

private:
    static constexpr int kLeft = 36;
    static constexpr int kTop = 8;
    static constexpr int kWidth = 522;
    static constexpr int kHeight = 216;

    // Pixel rows grow downwards, hence the minus. One dB is 216 / 36 = 6 pixels: 0 dB falls on
    // 116, +18 on 8 and -18 on 224.
    static double Y(double db) { return kTop + kHeight / 2.0 - db * kHeight / 36.0; }

    // Points are spread evenly by index, so the curve must be sampled at equal logarithmic steps
    // from 20 Hz to 20 kHz to agree with the frequency marks. Fewer than two points draw nothing,
    // which also keeps the division by size - 1 valid.
    static void Draw(QPainter& p, const std::vector<double>& curve, const QPen& pen)
    {
        if (curve.size() < 2)
            return;
        QPainterPath path;
        for (std::size_t i = 0; i < curve.size(); ++i) {
            // With three points the middle one gets x = 36 + 1 * 522 / 2 = 297. The clamp bounds
            // extreme levels but stays well beyond ±18, so the line still visibly leaves the plot.
            const QPointF point(kLeft + static_cast<double>(i) * kWidth / static_cast<double>(curve.size() - 1),
                                Y(std::clamp(curve[i], -40.0, 40.0)));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.setPen(pen);
        p.drawPath(path);
    }

    // A reference, not a copy: it must stay valid for as long as the widget can be painted.
    const EqImportPreview& preview_;
};

QString Lines(const std::vector<std::string>& lines)
{
    QStringList out;
    for (const std::string& line : lines)
        out << QString::fromStdString(line);
    return out.join(QLatin1Char('\n'));
}

} // namespace

EqImportDialog::EqImportDialog(const EqImportPreview& preview, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("eqImportDialog"));
    setWindowTitle(QStringLiteral("Import EQ Filters"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("%1, fitted to the six bands:").arg(QFileInfo(QString::fromStdString(preview.file)).fileName()),
        this));
    layout->addWidget(new CurvesView(preview, this));
    auto* legend = new QLabel(QStringLiteral("<span style='color:#E07010'>- - imported filters</span>&nbsp;&nbsp;&nbsp;"
                                             "<span style='color:#108030'>&mdash; fitted bands</span>"),
                              this);
    layout->addWidget(legend);
    auto* difference = new QLabel(QStringLiteral("Difference from 20 Hz to 20 kHz: largest %1 dB, RMS %2 dB")
                                      .arg(preview.largestDifferenceDb, 0, 'f', 2)
                                      .arg(preview.rmsDifferenceDb, 0, 'f', 2),
                                  this);
    difference->setObjectName(QStringLiteral("eqImportDifference"));
    layout->addWidget(difference);
    auto* bands = new QLabel(Lines(preview.bands), this);
    bands->setObjectName(QStringLiteral("eqImportBands"));
    layout->addWidget(bands);
    auto* left = new QLabel(preview.leftOut.empty() ? QStringLiteral("Every filter has a band.")
                                                    : QStringLiteral("Left out:\n") + Lines(preview.leftOut),
                            this);
    left->setObjectName(QStringLiteral("eqImportLeftOut"));
    layout->addWidget(left);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    // Apply has a role of its own in Qt and does not raise the box's accepted signal, so the
    // button's click is connected directly.
    connect(buttons->button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
