#pragma once

#include "ui/today/TodayTaskVisibilityExplainer.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace mk {

// "Where did my task go?": why a task just typed is not on the Today list,
// with a way to the Inbox. A panel inside the Today screen that never takes
// the keyboard; closed by "Open Inbox" (after its action), "Got it" or
// "Close".
class TodayExplainerSheet : public QDialog {
    Q_OBJECT
public:
    TodayExplainerSheet(const TodayTaskVisibilityExplainer& explainer,
                        std::function<void(TodayTaskVisibilityExplainer::Action)> onPrimaryAction,
                        QWidget* parent = nullptr);

    QPushButton* primaryButton() const { return m_primary; }
    QPushButton* gotItButton() const { return m_gotIt; }
    QPushButton* closeButton() const { return m_close; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyColors();

    TodayTaskVisibilityExplainer m_explainer;
    QPushButton* m_close;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QList<std::pair<QLabel*, QLabel*>> m_reasons;
    QPushButton* m_primary = nullptr;
    QPushButton* m_gotIt;
};

} // namespace mk
