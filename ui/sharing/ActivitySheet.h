#pragma once

#include <QDialog>

namespace mk {

class ActivityFeedModel;
class ActivityService;
class Clock;

// The activity feed of one shared project as a sheet with a "Done" button.
// The sheet owns the feed's model, so the project's listener lives exactly as
// long as someone can look at it.
class ActivitySheet : public QDialog {
    Q_OBJECT
public:
    ActivitySheet(ActivityService& service, const QString& projectId, const Clock* clock = nullptr,
                  QWidget* parent = nullptr);

    ActivityFeedModel& model() const { return *m_model; }

private:
    ActivityFeedModel* m_model;
};

} // namespace mk
