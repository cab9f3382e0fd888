#include "platform/qt/QtProgressDialog.h"

#include "platform/qt/DialogUnits.h"

#include <QCloseEvent>
#include <QDialog>
#include <QProgressBar>
#include <algorithm>

namespace {

// Refuses every way of closing but done().
class ProgressWindow final : public QDialog {
public:
    explicit ProgressWindow(QWidget* parent) : QDialog(parent) {}

protected:
    // The close box and Alt+F4 arrive here.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
    // Escape.
    void reject() override {}
};

} // namespace

QtProgressDialog::QtProgressDialog(QWidget* parent)
{
    auto* window = new ProgressWindow(parent);
    window_ = window;
    window->setObjectName(QStringLiteral("progressDialog"));
    window->setWindowTitle(QStringLiteral("  Firmware Update"));
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowModality(Qt::ApplicationModal);
    // Wider than the template's 200 units, so that a window manager's caption
    // shows the whole title beside its buttons.
    window->setFixedSize(DialogUnits(0, 0, kWidthUnits, 35).size());

    bar_ = new QProgressBar(window);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setGeometry(DialogUnits(7, 12, kWidthUnits - 15, 11));
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
}

QtProgressDialog::~QtProgressDialog()
{
    delete window_.data();
}

void QtProgressDialog::Open()
{
    QDialog* window = window_.data();
    if (window == nullptr)
        return;
    window->setWindowTitle(QString::fromStdString(title_));
    window->setResult(0);
    window->show();
    window->raise();
    window->activateWindow();
}

bool QtProgressDialog::IsOpen() const
{
    const QDialog* window = window_.data();
    return window != nullptr && window->isVisible();
}

void QtProgressDialog::SetRange(int low, int high)
{
    if (window_)
        bar_->setRange(low, std::max(low, high));
}

void QtProgressDialog::SetPos(int position)
{
    if (window_)
        bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
}

void QtProgressDialog::StepIt()
{
    if (window_)
        SetPos(bar_->value() + step_);
}

int QtProgressDialog::GetPos() const
{
    return window_ ? bar_->value() : 0;
}

void QtProgressDialog::End(int result)
{
    if (QDialog* window = window_.data())
        window->done(result);
}
