#pragma once

#include "cloud/docdb/Callbacks.h"
#include "cloud/docdb/DocumentSnapshot.h"
#include "models/MKTask.h"
#include "store/LayoutJournal.h"
#include "store/ListChange.h"
#include "store/ListenerSet.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mk {

class StoreContext;

// The tasks the store mirrors: the user's own (active and soft-deleted) and
// each shared project's, one copy per id in every list, and whether the first
// tasks snapshot has arrived. Writes change the lists through the edits
// below, so the screens see a change before the database confirms it.
class TaskLists : public QObject {
    Q_OBJECT
public:
    explicit TaskLists(StoreContext& context, QObject* parent = nullptr);

    const QList<MKTask>& tasks() const { return m_tasks; }
    const QList<MKTask>& deletedTasks() const { return m_deletedTasks; }
    const QMap<QString, QList<MKTask>>& sharedProjectTasks() const { return m_sharedProjectTasks; }
    bool hasLoadedInitialData() const { return m_hasLoadedInitialData; }
    // Grows with every change of the active own list or the shared
    // projects' lists, before anyone else hears of it: state derived from
    // them is current while the number is the same.
    quint64 generation() const { return m_generation; }
    // How the active own list's emissions after `generation` moved its
    // tasks, oldest first; none when one of them laid it out afresh.
    std::optional<std::span<const LayoutStep>> layoutStepsSince(quint64 generation) const
    {
        return m_layoutJournal.since(generation);
    }
    // What the last emission of each list changed.
    const ListChange& tasksChange() const { return m_tasksChange; }
    const ListChange& deletedTasksChange() const { return m_deletedTasksChange; }
    QList<MKTask> allTasksIncludingShared() const;

    void attach();
    // Stops the listener and forgets every task.
    void detach();

    // Lookups.
    bool holdsOwn(const QString& taskId) const;
    // Where the own list holds the task, or -1.
    qsizetype ownIndex(const QString& taskId) const { return placedIndex(taskId); }
    const MKTask* ownTask(const QString& taskId) const;
    const MKTask* sharedTask(const QString& projectId, const QString& taskId) const;
    // The shared project whose list holds the task.
    std::optional<QString> sharedProjectHolding(const QString& taskId) const;
    // The copy the store holds, own lists first.
    std::optional<MKTask> heldTask(const QString& taskId) const;
    // The ids of the documents a task was read from: a document may hold a
    // task of another id, and a few may hold the same one. The task's own id
    // when none does yet (it was added ahead of the database).
    QStringList ownDocumentsOf(const QString& taskId) const;
    QStringList sharedDocumentsOf(const QString& projectId, const QString& taskId) const;

    // Edits. Each publishes only what it changed.
    // Replaces the held copy in the own list, or in the list of the task's
    // shared project, where there is one.
    void replaceInPlace(const MKTask& task);
    void upsertOwn(const MKTask& task);
    void removeOwn(const QString& taskId);
    void removeOwnInProject(const QString& projectId);
    void upsertShared(const QString& projectId, const MKTask& task);
    void removeShared(const QString& projectId, const QString& taskId);
    // Out of one shared project's list into another's, published once.
    void moveShared(const QString& fromProjectId, const QString& toProjectId, const MKTask& task);

    // A delivery of a shared project's tasks; `withheld` drops the list.
    void onSharedTasks(const QString& projectId, const docdb::Result<docdb::QuerySnapshot>& r, bool withheld);
    void dropSharedProject(const QString& projectId);
    // Lays the own and the shown shared lists out again as the database
    // holds them, taking back edits shown ahead of a write it refused (the
    // own lists as its last delivery said).
    void reloadStored();

signals:
    void tasksChanged();
    void deletedTasksChanged();
    void sharedProjectTasksChanged();
    void hasLoadedInitialDataChanged();
    // After every delivery that changed what is due.
    void tasksDelivered();

private:
    // The own tasks' first state, as the rows arrive: each document decoded
    // once, straight into the list it belongs in under its own id, in id
    // order; those whose stored id differs set aside.
    struct FirstRows {
        QList<MKTask> active;
        QList<MKTask> deleted;
        QStringList activeKeys;
        QStringList deletedKeys;
        std::vector<std::pair<QString, MKTask>> strays;
        // Stored documents that are not tasks (a field of another type,
        // null or missing): counted as unreadable, never dropped unseen.
        QStringList undecodable;
    };
    // A run of rows made into tasks, possibly on another thread: it reads
    // only the rows and the clock.
    static FirstRows shapeFirstRows(const docdb::RowSink::Run& run, const Clock& clock);
    // Appends a shaped run, runs coming in id order.
    void takeFirstRows(FirstRows& rows);
    void onRows(const docdb::Result<docdb::RowDelivery>& r);
    // Applies documents' changes and sets back what was edited ahead.
    void patchFromDocuments(const std::vector<docdb::DocumentChange>& changes);
    // Takes a delivery's changes into the records of which document makes
    // which task; returns the task ids whose published copy may change.
    QSet<QString> takeChanges(const std::vector<docdb::DocumentChange>& changes);
    // Lays the own lists out from the first rows. The first load publishes
    // its lists whole (there was nothing to patch).
    void layOutOwnLists(FirstRows rows, bool firstLoad);
    // The copy of a task id the documents make: the preferred one, in
    // document order, of every document that decodes to it.
    const MKTask* winnerOf(const QString& taskId);
    void patchOwnLists(const QSet<QString>& taskIds, const QStringList& leftTail);
    // Stores the changes of the own lists that are not empty, then notifies.
    void publishOwnChanges(ListChange activeChange, ListChange deletedChange, std::optional<LayoutStep> activeStep);
    // Announces the active list's change, which the step describes.
    void emitTasksChanged(LayoutStep step);
    qsizetype placedIndex(const QString& taskId) const;
    void forgetOwnRecords();
    void setTasks(QList<MKTask> v);
    void setDeletedTasks(QList<MKTask> v);
    void setSharedProjectTasks(QMap<QString, QList<MKTask>> v);
    void setHasLoadedInitialData(bool v);

    StoreContext& m_context;
    QList<MKTask> m_tasks;
    QList<MKTask> m_deletedTasks;
    QMap<QString, QList<MKTask>> m_sharedProjectTasks;
    bool m_hasLoadedInitialData = false;
    quint64 m_generation = 0;
    // The step of the next tasksChanged; none lays the list out afresh.
    std::optional<LayoutStep> m_pendingStep;
    LayoutJournal m_layoutJournal;
    ListenerSet m_listeners;

    // Everything the store knows of one task id of the user's tasks, in one
    // entry: the documents that decode to it, in document order (almost
    // always one, held without a list of its own), and where the published
    // own lists hold it. The task itself lives only in the published lists:
    // a second decoded copy of every task would double the memory the lists
    // take. The database holds none either (a row listener): a delivery
    // brings only the documents that changed, and the copies of the ones it
    // did not change are found as m_kept says.
    //
    // A layout leaves out the entry of every task that only the document of
    // its own id makes: such a task sits in a list under its own id, which
    // says all the entry would. Its entry is made from there when a delivery
    // or an edit first touches it, so a first load indexes nothing per task
    // beyond the lists' keys.
    struct OwnTask {
        QString first; // null: no document makes it (it is only still placed)
        QStringList rest;
        // Where it is placed: the key it sits under in its list (the first
        // document when it was placed).
        QString placedKey;
        bool placed = false;
        bool deleted = false;
        void add(const QString& docId);
        // Whether the document is one of those that make it.
        bool madeBy(const QString& docId) const { return docId == first || rest.contains(docId); }
        void remove(const QString& docId);
        bool hasDocuments() const { return !first.isNull(); }
    };
    QHash<QString, OwnTask> m_own;
    // The task's entry, made from its place in the lists when the layout left
    // it out; null when nothing is known of the task (unless `create`, which
    // then makes an empty one). Entries move when another is added, so a
    // pointer is good until the next call.
    OwnTask* ownEntry(const QString& taskId, bool create);
    // Where the lists hold a task under its own id: the list (true: the
    // deleted one) and the place, or -1.
    qsizetype placeUnderOwnId(const QString& taskId, bool& deleted) const;
    // The task id of each document whose stored id differs from the
    // document's own: nearly every document makes the task of its own id,
    // which needs no entry.
    QHash<QString, QString> m_otherTaskOfDoc;
    // The task id a document made when it was last taken in, or null.
    QString taskOfDoc(const QString& docId);
    // While a delivery is handled: the records of the documents it changed,
    // and copies of others it reads, by document (node-based, so pointers
    // into it stay valid).
    std::unordered_map<QString, MKTask> m_fresh;
    // The decoded copy of every document that is not the only one making
    // the task of its own id (its stored id differs, or other documents make
    // that task too), and, until the next delivery, of each such only
    // document whose task was edited ahead since the last one. Together with
    // the lists they give every document as the database last said it:
    // after every delivery the own lists equal a fresh full read of the
    // tasks, laid out as one.
    std::unordered_map<QString, MKTask> m_kept;
    // The record a document decodes to, as the database last said, or null.
    const MKTask* recordOf(const QString& docId);
    // Whether the document of the task's own id alone makes it (or none).
    bool madeAlone(const QString& taskId) const;
    // Keeps the copy the documents make of a task about to be edited ahead.
    void keepStoredCopy(const QString& taskId);
    // Whether m_kept holds the document's copy.
    bool copyKept(const QString& docId);
    // After a patch: keeps the copies m_kept must hold, drops the rest.
    void keepCopiesAfterPatch(const QSet<QString>& affected);
    FirstRows m_firstRows;
    // Each shared project's decoded documents, so a delivery decodes only
    // what changed, and where its published list holds each task that one
    // document alone makes, so an edit of such a task is patched in place.
    struct SharedRecords {
        QHash<QString, std::optional<MKTask>> byDoc;
        QHash<QString, int> docsOfTask;
        QHash<QString, qsizetype> placeOfDoc;
        // The published list is the one the documents make, laid out as
        // placeOfDoc says (a local edit of the lists clears it).
        bool placed = false;
    };
    QHash<QString, SharedRecords> m_sharedRecords;
    // Applies a delivery's changes to the records; true when they are only
    // edits of tasks placed in the published list, which it then patches.
    bool patchSharedInPlace(const QString& projectId, SharedRecords& records, const docdb::QuerySnapshot& snapshot);
    // Each own list's keys, in step with its placed part and ascending: the
    // lists stay in document order through every edit.
    QStringList m_tasksKeys;
    QStringList m_deletedKeys;
    // New tasks added ahead of the database sit at the end of the active
    // list, outside document order, until the next delivery places them.
    qsizetype m_aheadTail = 0;
    bool m_ownLoaded = false;
    // Edited ahead of the database since the last delivery: the next one
    // sets these back to what the documents say.
    QSet<QString> m_editedAhead;
    ListChange m_tasksChange;
    ListChange m_deletedTasksChange;
};

} // namespace mk
