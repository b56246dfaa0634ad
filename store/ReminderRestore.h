#pragma once

#include <QObject>
#include <QSet>
#include <QString>

namespace mk {

class StoreContext;
class TaskLists;

// The notification centre keeps its pending requests in memory only, so a
// restart or a sign-in starts with none. Each time the store starts
// listening, the user's reminders and the daily digests are scheduled again
// from the data: once the user's own tasks have arrived, and once for each
// shared project as its tasks arrive.
class ReminderRestore : public QObject {
public:
    ReminderRestore(StoreContext& context, TaskLists& lists, QObject* parent = nullptr);

private:
    void loadedChanged();
    void sharedTasksChanged();

    StoreContext& m_context;
    TaskLists& m_lists;
    bool m_restored = false;
    // The shared projects whose reminders were scheduled since listening began.
    QSet<QString> m_sharedRestored;
};

} // namespace mk
