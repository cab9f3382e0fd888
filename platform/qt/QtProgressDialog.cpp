/*
 * Shows a progress window that leaves the event loop running and turns the user's attempts to
 * close it into calls of the cancel handler, so that the closing itself is left to End. Open
 * disables the owner's child widgets and records them in held_; End or the destructor enables
 * those same widgets again and gives the focus back. The window is the owner's child and may be
 * deleted with it, so methods test the guarded window_ before they touch the label, bar or button.
 */
#include "platform/qt/QtProgressDialog.h"

#include "platform/qt/DialogUnits.h"

#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>
#include <utility>

namespace {

// Refuses every way of closing but done(); the user's ways ask instead.
class ProgressWindow final : public QDialog {
public:
    ProgressWindow(QWidget* parent, std::function<void()> onCancel) : QDialog(parent), onCancel_(std::move(onCancel)) {}

protected:
    // The close box and Alt+F4 arrive here.
    void closeEvent(QCloseEvent* event) override
    {
        // A close event starts out accepted, which would hide the window while the transfer still
        // runs.
        event->ignore();
        onCancel_();
    }
    // Escape.
    void reject() override { onCancel_(); }

private:
    std::function<void()> onCancel_;
};

} // namespace

QtProgressDialog::QtProgressDialog(QWidget* parent) : owner_(parent)
{
    // The destructor deletes the window, so neither this lambda nor the button's connection
    // outlasts the object it captures.
    auto* window = new ProgressWindow(parent, [this] { Cancel(); });
    window_ = window;
    window->setObjectName(QStringLiteral("progressDialog"));
    window->setWindowTitle(QStringLiteral("  Firmware Update"));
    window->setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Wider than the template's 200 units, so that a window manager's caption
    // shows the whole title beside its buttons.
    window->setFixedSize(DialogUnits(0, 0, kWidthUnits, kHeightUnits).size());

    text_ = new QLabel(window);
    text_->setObjectName(QStringLiteral("progressText"));
    text_->setGeometry(DialogUnits(7, 6, kWidthUnits - 14, 10));
    bar_ = new QProgressBar(window);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setGeometry(DialogUnits(7, 19, kWidthUnits - 14, 11));
    bar_->setTextVisible(false);
    bar_->setRange(0, 100);
    bar_->setValue(0);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), window);
    cancel_->setObjectName(QStringLiteral("progressCancel"));
    cancel_->setGeometry(DialogUnits(kWidthUnits - 57, 38, 50, 14));
    cancel_->setDefault(true);
    QObject::connect(cancel_, &QPushButton::clicked, window, [this] { Cancel(); });
}

QtProgressDialog::~QtProgressDialog()
{
    // Covers destruction without an End, which would otherwise leave the owner's widgets disabled.
    HoldOwnerInput(false);
    delete window_.data();
}

void QtProgressDialog::Cancel()
{
    // A copy: the handler may end the transfer and set another one.
    if (IsOpen() && onCancel_) {
        const std::function<void()> onCancel = onCancel_;
        onCancel();
    }
}

void QtProgressDialog::HoldOwnerInput(bool hold)
{
    if (hold) {
        QWidget* owner = owner_.data();
        // A second Open finds held_ filled and stops here, which keeps the focus remembered by the
        // first.
        if (owner == nullptr || !held_.empty())
            return;
        // Read before the loop, since disabling a widget takes its focus away.
        ownerFocus_ = owner->focusWidget();
        for (QWidget* child : owner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // The dialog is itself a direct child of the owner, and isWindow() keeps it usable.
            // Widgets that were already disabled are not recorded, so the release does not enable
            // them by mistake.
            if (child->isWindow() || !child->isEnabled())
                continue;
            child->setEnabled(false);
            held_.emplace_back(child);
        }
        return;
    }
    for (const QPointer<QWidget>& child : held_) {
        if (child)
            child->setEnabled(true);
    }
    // An empty list marks the input as released, so the destructor's call after End changes
    // nothing.
    held_.clear();
    if (ownerFocus_)
        ownerFocus_->setFocus();
    ownerFocus_ = nullptr;
}

void QtProgressDialog::SetText(const std::string& text)
{
    if (!window_)
        return;
    // A long file name is shortened in its middle rather than cut off.
    const QString full = QString::fromStdString(text);
    text_->setText(text_->fontMetrics().elidedText(full, Qt::ElideMiddle, text_->width()));
    text_->setToolTip(full);
}

void QtProgressDialog::Open()
{
    QDialog* window = window_.data();
    if (window == nullptr)
        return;
    window->setWindowTitle(QString::fromStdString(title_));
    // The window is reused, so the result of an earlier End is cleared.
    window->setResult(0);
    HoldOwnerInput(true);
    window->show();
    window->raise();
    window->activateWindow();
    cancel_->setFocus();
}

bool QtProgressDialog::IsOpen() const
{
    const QDialog* window = window_.data();
    return window != nullptr && window->isVisible();
}

void QtProgressDialog::SetRange(int low, int high)
{
    // An empty range would show a busy bar instead of the progress.
    if (window_)
        bar_->setRange(low, std::max(low + 1, high));
}

void QtProgressDialog::SetPos(int position)
{
    // QProgressBar ignores a value outside its range; clamped, 120 in a range of 0 to 100 fills
    // the bar instead of leaving it where it was.
    if (window_)
        bar_->setValue(std::clamp(position, bar_->minimum(), bar_->maximum()));
}

void QtProgressDialog::StepIt()
{
    // Through SetPos the last step stops at the end: 95 plus the default 10 gives 100.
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
    HoldOwnerInput(false);
}
