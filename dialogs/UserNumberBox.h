#pragma once

#include <QDoubleSpinBox>

// A spin box for a number typed in French or not: a decimal point is taken as the decimal
// comma the box shows (it turns into one as it is typed or pasted), and a typographic minus
// as a minus, as the transformations table takes them.
class UserNumberBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit UserNumberBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& position) const override;
    double valueFromText(const QString& text) const override;
};
