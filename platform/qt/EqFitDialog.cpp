/*
 * Lets the user set up an equaliser fit and shows its predicted outcome while the settings change.
 * Every change runs the same loop: Update gathers the controls into the request, passes it to the
 * caller's predict function and shows the returned preview as curves, an error line and a list of
 * bands. The fit itself is not computed here. The graph holds references to the dialog's request
 * and preview, so both are assigned in place and the graph is then repainted. Apply is available
 * only while the preview reports no problem.
 */
#include "platform/qt/EqFitDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The measurement, the target and the predicted response on a light graph:
// 20 Hz to 20 kHz across, ±18 dB about the target's level at 1 kHz.
class FitCurvesView final : public QWidget {
public:
    // Keeps references, not copies: both objects must outlive the view's painting and be changed
    // in place, never replaced by others.
    FitCurvesView(const EqFitPreview& preview, const EqFitRequest& request, QWidget* parent)
        : QWidget(parent), preview_(preview), request_(request)
    {
        setObjectName(QStringLiteral("eqFitCurves"));
        // The margins hold the labels: 36 + 522 + 12 = 570 pixels across, 8 + 216 + 24 = 248 down.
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
        // The range the fit works over, shaded.
        const double x0 = X(std::clamp(request_.fromHz, 20.0, 20000.0));
        // Clamping keeps the shading within the plot and the logarithm's argument at 1 or more.
        const double x1 = X(std::clamp(request_.toHz, 20.0, 20000.0));
        // The two limits are set independently, so "from" may exceed "to"; the width is then 0 and
        // nothing is shaded.
        p.fillRect(QRectF(x0, kTop, std::max(0.0, x1 - x0), kHeight), QColor(0xEE, 0xF4, 0xFF));
        // 36 dB over 216 pixels makes 6 pixels per dB, so the lines lie 36 pixels apart. The
        // heights follow the same formula as Y and must change with it.
        for (int db = -18; db <= 18; db += 6) {
            const double y = kTop + kHeight / 2.0 - db * kHeight / 36.0;
            p.setPen(QColor(0xD0, 0xD0, 0xD0));
            p.drawLine(QPointF(kLeft, y), QPointF(kLeft + kWidth, y));
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRectF(0, y - 8, kLeft - 4, 16), Qt::AlignRight | Qt::AlignVCenter,
                       db > 0 ? QStringLiteral("+%1").arg(db) : QString::number(db));
        }
        const struct {
            double hz;
            const char* text;
        } marks[] = {{20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
                     {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}, {20000, "20k"}};
        for (const auto& m : marks) {
            const double x = X(m.hz);
            p.setPen(QColor(0xD0, 0xD0, 0xD0));
            p.drawLine(QPointF(x, kTop), QPointF(x, kTop + kHeight));
            p.setPen(QColor(0x40, 0x40, 0x40));
            p.drawText(QRectF(x - 20, kTop + kHeight + 2, 40, 16), Qt::AlignCenter, QString::fromLatin1(m.text));
        }
        p.setPen(QColor(0x80, 0x80, 0x80));
        p.drawRect(plot);
        // Set only after the labels and the frame, which lie outside the plot or on its edge. From
        // here on, curve parts beyond ±18 dB are cut off.
        p.setClipRect(plot);
        // Drawn about the target's level at 1 kHz, so the fit's level offset does not move them off the graph.
        const double level = preview_.target.size() > 261 ? preview_.target[261] : 0.0;
        Draw(p, preview_.measured, level, QPen(QColor(0x90, 0x90, 0x90), 1.5));
        Draw(p, preview_.target, level, QPen(QColor(0x20, 0x50, 0xD0), 1.5, Qt::DashLine));
        Draw(p, preview_.predicted, level, QPen(QColor(0x10, 0x80, 0x30), 2.0));
    }

private:
    static constexpr int kLeft = 36;
    static constexpr int kTop = 8;
    static constexpr int kWidth = 522;
    static constexpr int kHeight = 216;

    // Three decades share 522 pixels, 174 each: 20 Hz is at 36, 200 Hz at 210 and 20 kHz at 558.
    // The frequency must be above zero.
    static double X(double hz) { return kLeft + std::log10(hz / 20.0) / 3.0 * kWidth; }
    static double Y(double db) { return kTop + kHeight / 2.0 - db * kHeight / 36.0; }

    // Spreads the points evenly over the plot's width, whatever their number. They agree with the
    // frequency grid only if the curve is sampled in equal logarithmic steps from 20 Hz to 20 kHz.
    static void Draw(QPainter& p, const std::vector<double>& curve, double level, const QPen& pen)
    {
        // One point would divide by zero below, and an empty curve has nothing to draw.
        if (curve.size() < 2)
            return;
        QPainterPath path;
        for (std::size_t i = 0; i < curve.size(); ++i) {
            // The limit of ±40 dB lies well outside the visible ±18, so it does not alter what is
            // seen, yet keeps huge or infinite values out of the path: -40 dB is drawn at 356,
            // below the plot's bottom edge at 224.
            const QPointF point(kLeft + static_cast<double>(i) * kWidth / static_cast<double>(curve.size() - 1),
                                Y(std::clamp(curve[i] - level, -40.0, 40.0)));
            if (i == 0)
                path.moveTo(point);
            else
                path.lineTo(point);
        }
        p.setPen(pen);
        p.drawPath(path);
    }

    const EqFitPreview& preview_;
    const EqFitRequest& request_;
};

// The value goes in last, because the box fits it to the range and decimals already set. With no
// decimals 62.7 becomes 63, so Request() can differ slightly from the request the dialog was
// opened with.
QDoubleSpinBox* Spin(QWidget* parent, double low, double high, double step, int decimals, const QString& suffix,
                     double value)
{
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(low, high);
    spin->setSingleStep(step);
    spin->setDecimals(decimals);
    spin->setSuffix(suffix);
    spin->setValue(value);
    return spin;
}

// Four significant digits without trailing zeros: 63 gives "63 Hz", 1250 gives "1.25 kHz".
QString Hz(double hz)
{
    return hz >= 1000.0 ? QStringLiteral("%1 kHz").arg(hz / 1000.0, 0, 'g', 4)
                        : QStringLiteral("%1 Hz").arg(hz, 0, 'g', 4);
}

} // namespace

// The predict function is first called before the constructor returns, and afterwards directly
// from the controls' signals, so a slow one holds up the dialog.
EqFitDialog::EqFitDialog(const EqFitRequest& request, Predict predict, QWidget* parent)
    : QDialog(parent), request_(request), predict_(std::move(predict))
{
    setObjectName(QStringLiteral("eqFitDialog"));
    setWindowTitle(QStringLiteral("Fit EQ to Target"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    measurement_ = new QComboBox(this);
    measurement_->setObjectName(QStringLiteral("eqFitMeasurement"));
    for (const std::string& name : request_.measurements)
        measurement_->addItem(QString::fromStdString(name));
    measurement_->setCurrentIndex(request_.measurement);
    form->addRow(QStringLiteral("Measurement:"), measurement_);

    target_ = new QComboBox(this);
    target_->setObjectName(QStringLiteral("eqFitTarget"));
    // An item's position is cast to and from EqFitRequest::Target, so these entries and the
    // enumerators must keep the same order.
    target_->addItems({QStringLiteral("Flat"), QStringLiteral("Tilt"), QStringLiteral("Target curve file")});
    target_->setCurrentIndex(static_cast<int>(request_.target));
    form->addRow(QStringLiteral("Target:"), target_);
    tilt_ = Spin(this, -6.0, 6.0, 0.5, 1, QStringLiteral(" dB/decade"), request_.tiltDbPerDecade);
    tilt_->setObjectName(QStringLiteral("eqFitTilt"));
    form->addRow(QStringLiteral("Tilt:"), tilt_);
    auto* fileRow = new QHBoxLayout();
    file_ = new QLineEdit(QString::fromStdString(request_.targetFile), this);
    file_->setObjectName(QStringLiteral("eqFitTargetFile"));
    browse_ = new QPushButton(QStringLiteral("Browse..."), this);
    fileRow->addWidget(file_);
    fileRow->addWidget(browse_);
    form->addRow(QStringLiteral("Target curve:"), fileRow);
    auto* rangeRow = new QHBoxLayout();
    from_ = Spin(this, 20.0, 20000.0, 10.0, 0, QStringLiteral(" Hz"), request_.fromHz);
    from_->setObjectName(QStringLiteral("eqFitFrom"));
    to_ = Spin(this, 20.0, 20000.0, 100.0, 0, QStringLiteral(" Hz"), request_.toHz);
    to_->setObjectName(QStringLiteral("eqFitTo"));
    rangeRow->addWidget(from_);
    rangeRow->addWidget(new QLabel(QStringLiteral("to"), this));
    rangeRow->addWidget(to_);
    form->addRow(QStringLiteral("From:"), rangeRow);
    boost_ = Spin(this, 0.0, 12.0, 1.0, 0, QStringLiteral(" dB"), request_.boostLimitDb);
    boost_->setObjectName(QStringLiteral("eqFitBoost"));
    form->addRow(QStringLiteral("Boost limit:"), boost_);
    layout->addLayout(form);

    // Bound to the members, not to the constructor's argument, which Update does not change. The
    // preview holds no result until the first Update.
    curves_ = new FitCurvesView(preview_, request_, this);
    layout->addWidget(curves_);
    // The colours repeat those of the pens in paintEvent; change them together.
    layout->addWidget(new QLabel(QStringLiteral("<span style='color:#909090'>&mdash; measured</span>&nbsp;&nbsp;&nbsp;"
                                                "<span style='color:#2050D0'>- - target</span>&nbsp;&nbsp;&nbsp;"
                                                "<span style='color:#108030'>&mdash; predicted with the bands</span>"),
                                 this));
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("eqFitError"));
    error_->setWordWrap(true);
    layout->addWidget(error_);
    bands_ = new QLabel(this);
    bands_->setObjectName(QStringLiteral("eqFitBands"));
    layout->addWidget(bands_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Apply | QDialogButtonBox::Cancel, this);
    apply_ = buttons->button(QDialogButtonBox::Apply);
    // A button with the apply role does not make the box emit accepted, so its click is connected
    // directly.
    connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Connected after the controls have their starting values, so building the dialog does not run
    // a prediction for each of them.
    const auto changed = [this] { Update(); };
    connect(measurement_, &QComboBox::currentIndexChanged, this, changed);
    connect(target_, &QComboBox::currentIndexChanged, this, changed);
    connect(tilt_, &QDoubleSpinBox::valueChanged, this, changed);
    // Waits for Enter or loss of focus, so a half-typed path is not tried at every key.
    connect(file_, &QLineEdit::editingFinished, this, changed);
    connect(from_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(to_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(boost_, &QDoubleSpinBox::valueChanged, this, changed);
    connect(browse_, &QPushButton::clicked, this, [this] {
        const QString chosen =
            QFileDialog::getOpenFileName(this, QStringLiteral("Target Curve"), file_->text(),
                                         QStringLiteral("Measurements (*.txt *.frd);;All Files (*)"));
        if (chosen.isEmpty())
            return;
        // The path is set before the target, because switching to the file target runs Update at
        // once and must find the new path.
        file_->setText(chosen);
        target_->setCurrentIndex(static_cast<int>(EqFitRequest::Target::File));
        // setText does not emit editingFinished, and the target emits nothing if it was already
        // the file. Without this call a second file chosen in a row would not be predicted.
        Update();
    });
    Update();
}

EqFitRequest EqFitDialog::Request() const
{
    // Starting from the stored request carries over what has no control here, such as the list of
    // measurement names.
    EqFitRequest r = request_;
    r.measurement = measurement_->currentIndex();
    r.target = static_cast<EqFitRequest::Target>(target_->currentIndex());
    r.tiltDbPerDecade = tilt_->value();
    r.targetFile = file_->text().toStdString();
    r.fromHz = from_->value();
    r.toHz = to_->value();
    r.boostLimitDb = boost_->value();
    return r;
}

void EqFitDialog::Update()
{
    // Must come first: the prediction, the enabled states and the graph's shading all read the
    // stored request.
    request_ = Request();
    // Disabling a field keeps its value, so the tilt or path is still there when the user switches
    // back.
    tilt_->setEnabled(request_.target == EqFitRequest::Target::Tilt);
    file_->setEnabled(request_.target == EqFitRequest::Target::File);
    preview_ = predict_(request_);
    if (preview_.problem.empty()) {
        // The first call fills %1 and %2, the next two fill %3 and %4, as in "Error from 20 Hz to
        // 20 kHz: RMS 1.25 dB, largest 3.10 dB".
        error_->setText(QStringLiteral("Error from %1 to %2: RMS %3 dB, largest %4 dB")
                            .arg(Hz(request_.fromHz), Hz(request_.toHz))
                            .arg(preview_.rmsErrorDb, 0, 'f', 2)
                            .arg(preview_.largestErrorDb, 0, 'f', 2));
    } else {
        error_->setText(QString::fromStdString(preview_.problem));
    }
    QStringList lines;
    for (const std::string& line : preview_.bands)
        lines << QString::fromStdString(line);
    bands_->setText(lines.join(QLatin1Char('\n')));
    apply_->setEnabled(preview_.problem.empty());
    // Only schedules a repaint, which happens once control is back in the event loop and so sees
    // the complete new preview.
    curves_->update();
}
