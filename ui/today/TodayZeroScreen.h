#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace mk {

class BusySpinner;

// What stands in the Today column when a mode has nothing to list: an
// icon, one of twenty title-and-message pairs (picked by the screen's
// message index), and in the Today mode four tips on typing tasks.
class TodayZeroScreen : public QWidget {
    Q_OBJECT
public:
    TodayZeroScreen(bool todayMode, int messageIndex, QWidget* parent = nullptr);

    QString title() const;
    QString message() const;
    QStringList tips() const;

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();

    bool m_today;
    QWidget* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QList<std::pair<QLabel*, QLabel*>> m_tips;
};

// "Loading tasks..." with a spinner, until the store's first tasks arrive.
class TodayLoadingState : public QWidget {
    Q_OBJECT
public:
    explicit TodayLoadingState(QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();
    BusySpinner* m_spinner;
    QLabel* m_text;
};

} // namespace mk
