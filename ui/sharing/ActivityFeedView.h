#pragma once

#include <QWidget>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mk {

class ActivityFeedModel;
class IconProvider;

// The activity sheet of a shared project: the feed's days as sections of
// rows, or an empty state while there are none. Draws its model and nothing
// more; each showing asks the model to follow the project.
class ActivityFeedView : public QWidget {
    Q_OBJECT
public:
    // The model must outlive the view. A null icon provider uses the shared
    // one.
    explicit ActivityFeedView(ActivityFeedModel& model, const IconProvider* icons = nullptr, QWidget* parent = nullptr);

    static QColor colorOf(int tint);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    QWidget* rowWidget(const QString& symbol, int tint, const QString& message, const QString& time);

    ActivityFeedModel& m_model;
    const IconProvider* m_icons;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
};

} // namespace mk
