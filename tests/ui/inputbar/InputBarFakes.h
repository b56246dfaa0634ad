/*
 * Stands in for the input bar's store with plain public fields: a test sets the projects, task
 * count, permissions and whether adds succeed, then reads back what was added. Added items are
 * only recorded; they change neither projectList nor tasks.
 */
#pragma once

#include "support/ComponentFakes.h"
#include "ui/inputbar/InputBarStore.h"

namespace mk::test {

// A store the test fills and whose answers it decides.
class FakeInputBarStore final : public InputBarStore {
public:
    QList<Project> projectList;
    qsizetype tasks = 0;
    bool acceptTasks = true;
    QMap<QString, std::optional<SharingPermissions>> rights; // by project id; all rights when missing
    QList<MKTask> addedTasks;
    QList<Project> addedProjects;

    QList<Project> projects() const override { return projectList; }
    qsizetype taskCount() const override { return tasks; }
    std::optional<SharingPermissions> permissions(const Project& project) const override
    {
        // contains() is needed because a stored nullopt is an answer of its own, unlike a missing
        // entry.
        return rights.contains(project.id) ? rights.value(project.id) : SharingPermissions::all();
    }
    bool addTask(const MKTask& task) override
    {
        if (!acceptTasks)
            return false;
        addedTasks.append(task);
        return true;
    }
    void addProject(const Project& project) override { addedProjects.append(project); }

    void setProjects(const QStringList& names)
    {
        projectList.clear();
        for (const QString& name : names) {
            Project p;
            p.id = QStringLiteral("p-") + name;
            p.name = name;
            projectList.append(p);
        }
        // Emitted after the list is replaced, so a listener that calls projects() sees the new
        // one.
        emit projectsChanged();
    }
};

} // namespace mk::test
