#pragma once

#include "models/MKTask.h"
#include "models/Project.h"
#include "models/TaskTemplate.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/components/OncePerTurn.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace mk {

class HistoryStore;

// One labelled run of the completed list: "Today", "Yesterday", "This Week",
// "This Month" or a month and year.
struct HistoryGroup {
    QString label;
    QList<MKTask> tasks;
    friend bool operator==(const HistoryGroup&, const HistoryGroup&) = default;
};

// The history screen's state: which mode it shows ("completed" or "deleted"),
// the project filter, and the lists that follow from them and the store.
//
// The lists are worked out once after each change of the store, the fields or
// the local day, and kept until the next one, so scrolling and repainting
// never recompute them.
class HistoryModel : public QObject {
    Q_OBJECT
public:
    static inline const QString kCompleted = QStringLiteral("completed");
    static inline const QString kDeleted = QStringLiteral("deleted");

    // The shown part of the screen below the filter row.
    enum class Content { completedEmpty, trashEmpty, list };

    // A fixed mode pins the screen to it; without one the screen starts in
    // "completed" and the title toggle switches.
    HistoryModel(HistoryStore& store, const Clock& clock, Calendar calendar,
                 std::optional<QString> fixedMode = std::nullopt, QObject* parent = nullptr);
    ~HistoryModel() override;

    const std::optional<QString>& fixedMode() const { return m_fixedMode; }
    const QString& viewMode() const { return m_viewMode; }
    // Ignored while the mode is pinned.
    void setViewMode(const QString& mode);

    // Absent: every task; "": the Inbox (tasks without a project); else the
    // tasks of that project.
    const std::optional<QString>& selectedProjectId() const { return m_selectedProjectId; }
    void setSelectedProjectId(const std::optional<QString>& projectId);

    // The projects offered as chips: every project but the two kinds of Inbox.
    QList<Project> displayProjects() const;
    const QList<MKTask>& baseTasks() const;
    const QList<MKTask>& filteredTasks() const;
    // The filtered tasks newest first, in labelled groups, only filled ones.
    const QList<HistoryGroup>& groupedByDate() const;
    // The instant a task is sorted and grouped by in the current mode.
    Timestamp historyDate(const MKTask& task) const;

    // What the trash holds under the current chip: the filtered deleted tasks,
    // every deleted project and every deleted template.
    qint64 trashCount() const;
    static QString emptyTrashMessage(qint64 count);
    Content content() const;
    // The title of a pinned screen: "Trash" or "Completed".
    QString pinnedTitle() const;

    // Reopens a completed task; no undo entry.
    void reopen(const MKTask& task);
    void restoreProject(const Project& project);
    void restoreTemplate(const TaskTemplate& t);
    void restoreTask(const MKTask& task);
    // Deletes for good what the trash shows: the filtered deleted tasks, then
    // every deleted project, then every deleted template.
    void emptyTrash();

    // Takes over the store's refusal sentences from now on (not one already
    // waiting): each is handed to permissionErrorRaised and cleared in the
    // store. Off again with false.
    void setTakingPermissionErrors(bool taking);
    bool isTakingPermissionErrors() const { return m_takingErrors; }
    const QString& permissionErrorText() const { return m_permissionErrorText; }

signals:
    void changed();
    void permissionErrorRaised(const QString& sentence);

private:
    void invalidate();
    void markStale();
    void recompute() const;
    QList<HistoryGroup> groupTasks(const QList<MKTask>& tasks) const;
    void armDayTimer();
    void takePermissionError();

    HistoryStore& m_store;
    const Clock& m_clock;
    Calendar m_calendar;
    std::optional<QString> m_fixedMode;
    QString m_viewMode;
    std::optional<QString> m_selectedProjectId;
    QString m_permissionErrorText;
    bool m_takingErrors = false;
    QMetaObject::Connection m_errorConnection;
    QTimer m_dayTimer;

    mutable bool m_dirty = true;
    mutable bool m_groupsDirty = true;
    mutable QList<MKTask> m_baseTasks;
    mutable QList<MKTask> m_filteredTasks;
    mutable QList<HistoryGroup> m_groups;
    // The store's signals mark the lists stale at once (a reader rebuilds
    // them) and are announced once per turn of the event loop.
    OncePerTurn m_storeTurn{this, [this] { emit changed(); }};
};

} // namespace mk
