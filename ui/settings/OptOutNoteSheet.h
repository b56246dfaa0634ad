#pragma once

#include <QDialog>

class QPushButton;

namespace mk {

// The one-time note shown before anonymous error reports are turned off. It
// stays open until one of its two buttons is pressed.
class OptOutNoteSheet : public QDialog {
    Q_OBJECT
public:
    explicit OptOutNoteSheet(QWidget* parent = nullptr);

    QPushButton* turnOffButton() const { return m_turnOff; }
    QPushButton* keepButton() const { return m_keep; }

    void reject() override {}

signals:
    void keepRequested();
    void turnOffRequested();

private:
    QPushButton* m_turnOff;
    QPushButton* m_keep;
};

} // namespace mk
