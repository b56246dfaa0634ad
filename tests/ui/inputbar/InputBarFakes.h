#pragma once

#include "ui/inputbar/DelayScheduler.h"
#include "ui/inputbar/InputBarStore.h"

#include <QPointer>
#include <vector>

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
        emit projectsChanged();
    }
};

// Time that moves only when the test says so.
class ManualScheduler final : public DelayScheduler {
public:
    void after(int milliseconds, QObject* context, std::function<void()> block) override
    {
        m_pending.push_back({m_now + milliseconds, context, std::move(block)});
    }
    void advance(int milliseconds)
    {
        const qint64 until = m_now + milliseconds;
        for (;;) {
            auto next = m_pending.end();
            for (auto it = m_pending.begin(); it != m_pending.end(); ++it)
                if (it->due <= until && (next == m_pending.end() || it->due < next->due))
                    next = it;
            if (next == m_pending.end())
                break;
            Pending p = std::move(*next);
            m_pending.erase(next);
            m_now = p.due;
            if (p.context)
                p.block();
        }
        m_now = until;
    }

private:
    struct Pending {
        qint64 due;
        QPointer<QObject> context;
        std::function<void()> block;
    };
    qint64 m_now = 0;
    std::vector<Pending> m_pending;
};

} // namespace mk::test
