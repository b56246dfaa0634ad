// Handlers of the listeners on the user's own tree.
#include "store/FirestoreService.h"
#include "store/SnapshotRecords.h"

#include "diagnostics/DiagnosticLog.h"
#include "platform/Settings.h"
#include "store/ListOrders.h"
#include "store/TaskMerging.h"

namespace mk {

// Replaces both task lists with what the snapshot holds. On an error the earlier lists stay, so
// the user keeps seeing the last known tasks.
void FirestoreService::onTasks(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("tasks_listener_error"), r.error());
        // The screens must leave their loading state even without data.
        if (!m_hasLoadedInitialData)
            setHasLoadedInitialData(true);
        return;
    }
    QList<MKTask> decoded;
    decoded.reserve(qsizetype(r->size()));
    // A document that cannot be decoded is skipped, so it does not hold back the others.
    for (const docdb::DocumentSnapshot& doc : *r)
        if (auto task = MKTask::from(doc.data(), doc.id(), m_clock))
            decoded.append(std::move(*task));
    QList<MKTask> active;
    QList<MKTask> deleted;
    active.reserve(decoded.size());
    // Duplicates are resolved before the split, so a deleted and an active copy of a task are
    // weighed against each other instead of landing in separate lists unseen.
    for (MKTask& task : TaskMerging::deduplicatedTasks(std::move(decoded)))
        (task.isDeleted ? deleted : active).append(std::move(task));
    // Both lists change together; observers of either see the other updated.
    m_tasks = std::move(active);
    m_deletedTasks = std::move(deleted);
    emit tasksChanged();
    emit deletedTasksChanged();
    if (!m_hasLoadedInitialData)
        setHasLoadedInitialData(true);
    // Comes after the new lists are in place, so the badge does not count old tasks.
    updateBadgeCount();
}

// Splits the projects by isDeleted and sorts only the active ones. An error leaves both lists as
// they were.
void FirestoreService::onProjects(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("projects_listener_error"), r.error());
        return;
    }
    QList<Project> active;
    QList<Project> deleted;
    for (const docdb::DocumentSnapshot& doc : *r) {
        auto project = Project::from(doc.data(), m_clock);
        if (!project)
            continue;
        // The shared tree's information document has the last word on
        // members and rights until it says otherwise.
        auto info = m_sharedProjectInfo.constFind(project->id);
        // Applied before the lists are published, so observers do not first see the members and
        // rights from the user's own copy. Without cached information the project's own values
        // stand.
        if (project->isShared && info != m_sharedProjectInfo.constEnd())
            applySharedInfo(*project, *info);
        (project->isDeleted ? deleted : active).append(std::move(*project));
    }
    ListOrders::bySortOrder(active);
    setProjects(std::move(active));
    setDeletedProjects(std::move(deleted));
    updateSharedProjectListeners();
}

void FirestoreService::onProjectGroups(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("projectGroups_listener_error"), r.error());
        return;
    }
    // Decodes the whole snapshot into a new list, so groups that are gone from the database
    // disappear here too.
    QList<ProjectGroup> groups = decodedRecords<ProjectGroup>(*r, m_clock);
    ListOrders::bySortOrder(groups);
    setProjectGroups(std::move(groups));
}

void FirestoreService::onTemplateGroups(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("templateGroups_listener_error"), r.error());
        return;
    }
    QList<TemplateGroup> groups = decodedRecords<TemplateGroup>(*r, m_clock);
    ListOrders::bySortOrder(groups);
    setTemplateGroups(std::move(groups));
}

// Copies the stored settings into the local ones field by field. A field that is missing or has
// another type leaves the local value alone, so a partly filled document resets nothing.
void FirestoreService::onSettings(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("settings_listener_error"), r.error());
        return;
    }
    // A missing or empty document says nothing about the user's choices, so the local settings
    // stay.
    if (!r->exists() || r->data().empty())
        return;
    const docdb::Map& data = r->data();
    auto field = [&](const char* key) { return data.value(QString::fromLatin1(key)); };
    // The condition tests whether the field holds a boolean, not whether it is true, so a stored
    // false is copied as well.
    if (const docdb::Value* v = field("smartInputEnabled"); v && v->asBool())
        m_settings.set(QStringLiteral("smartInputEnabled"), *v->asBool());
    if (const docdb::Value* v = field("theme"); v && v->asString())
        m_settings.set(QStringLiteral("appTheme"), *v->asString());
    // appearanceMode wins when it is present as a string; otherwise the boolean darkMode is
    // translated, true to "dark" and false to "light".
    if (const docdb::Value* v = field("appearanceMode"); v && v->asString()) {
        m_settings.set(QStringLiteral("appearanceMode"), *v->asString());
    } else if (const docdb::Value* dark = field("darkMode"); dark && dark->asBool()) {
        m_settings.set(QStringLiteral("appearanceMode"), *dark->asBool() ? QStringLiteral("dark") : QStringLiteral("light"));
    }
    if (const docdb::Value* v = field("autoRollOverdue"); v && v->asBool())
        m_settings.set(QStringLiteral("autoRollOverdue"), *v->asBool());
    if (const docdb::Value* v = field("upcomingDays"); v && v->asInt())
        m_settings.set(QStringLiteral("upcomingDays"), *v->asInt());
}

void FirestoreService::onStreaks(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("streak_listener_error"), r.error());
        return;
    }
    // A missing or empty document keeps the streak already held instead of replacing it with blank
    // data.
    if (r->exists() && !r->data().empty())
        setStreakData(StreakData::from(r->data(), m_clock));
}

void FirestoreService::onStats(const docdb::Result<docdb::DocumentSnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("stats_listener_error"), r.error());
        return;
    }
    // Follows the same rule as the streaks: without content the held statistics stay.
    if (r->exists() && !r->data().empty())
        setStatsData(StatsData::from(r->data(), m_clock));
}

void FirestoreService::onNotes(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("notes_listener_error"), r.error());
        return;
    }
    // Sorted before publishing, so observers get the notes in their final order.
    QList<MKNote> notes = decodedRecords<MKNote>(*r, m_clock);
    ListOrders::bySortOrder(notes);
    setNotes(std::move(notes));
}

// Files each template by the isDeleted flag that writeTemplateDeletionMark stores, which is how a
// template moves between the two lists. The result also replaces the order that saveTemplates
// published ahead of the database.
void FirestoreService::onTemplates(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("templates_listener_error"), r.error());
        return;
    }
    QList<TaskTemplate> active;
    QList<TaskTemplate> deleted;
    for (const docdb::DocumentSnapshot& doc : *r) {
        auto t = TaskTemplate::from(doc.data(), m_clock);
        if (!t)
            continue;
        (t->isDeleted ? deleted : active).append(std::move(*t));
    }
    ListOrders::templatesBySortOrderThenName(active);
    setTemplates(std::move(active));
    setDeletedTemplates(std::move(deleted));
    // Called from here and from onSharedTemplateRefs, so the listeners are brought up to date
    // whichever of the two snapshots arrives last.
    updateDirectSharedTemplateListeners();
}

// Only the document ids matter here. The set is replaced as a whole, so a reference removed from
// the database, as tearDownSharedTemplate does for members, drops out.
void FirestoreService::onSharedTemplateRefs(const docdb::Result<docdb::QuerySnapshot>& r)
{
    if (!r.ok()) {
        logError(QStringLiteral("sharedTemplateRefs_listener_error"), r.error());
        return;
    }
    QSet<QString> ids;
    for (const docdb::DocumentSnapshot& doc : *r)
        ids.insert(doc.id());
    m_sharedTemplateReferenceIds = std::move(ids);
    updateDirectSharedTemplateListeners();
}

} // namespace mk
