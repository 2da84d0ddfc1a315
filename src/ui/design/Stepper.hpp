#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace tallyglass {

// A stepper: a minus and a plus button over a number kept within a closed
// range. It shows whatever value it is given and reports a user's press with
// the new value, clamped to the range; a press that cannot move stays silent.
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(double minimum, double maximum, double step, QWidget* parent = nullptr);

    void setValue(double value);
    [[nodiscard]] double value() const { return m_value; }
    void stepUp();
    void stepDown();
    [[nodiscard]] QAbstractButton* upButton() const { return m_up; }
    [[nodiscard]] QAbstractButton* downButton() const { return m_down; }

signals:
    void stepped(double value);

private:
    void updateButtons();

    double m_minimum;
    double m_maximum;
    double m_step;
    double m_value;
    QAbstractButton* m_up;
    QAbstractButton* m_down;
};

}  // namespace tallyglass
