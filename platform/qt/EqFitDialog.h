#pragma once

#include "platform/Dialogs.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Edit > Fit EQ to Target...: the measurement, the target (flat, a tilt or
// a curve file), the range and the boost limit; every change shows the
// predicted response and its error at once; Apply or Cancel.
class EqFitDialog final : public QDialog {
public:
    using Predict = std::function<EqFitPreview(const EqFitRequest&)>;
    EqFitDialog(const EqFitRequest& request, Predict predict, QWidget* parent);

    EqFitRequest Request() const;

private:
    void Update();

    EqFitRequest request_;
    Predict predict_;
    EqFitPreview preview_;
    QComboBox* measurement_ = nullptr;
    QComboBox* target_ = nullptr;
    QDoubleSpinBox* tilt_ = nullptr;
    QLineEdit* file_ = nullptr;
    QPushButton* browse_ = nullptr;
    QDoubleSpinBox* from_ = nullptr;
    QDoubleSpinBox* to_ = nullptr;
    QDoubleSpinBox* boost_ = nullptr;
    QWidget* curves_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* bands_ = nullptr;
    QPushButton* apply_ = nullptr;
};
