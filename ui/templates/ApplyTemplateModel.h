#pragma once

#include "models/Project.h"
#include "models/TaskTemplate.h"

#include <QObject>
#include <optional>

namespace mk {

class TemplatesStore;

// The apply sheet's content and action: the Inbox and every project the user
// may add tasks to; applying there, and whether to confirm.
class ApplyTemplateModel : public QObject {
    Q_OBJECT
public:
    ApplyTemplateModel(TemplatesStore& store, TaskTemplate t, QObject* parent = nullptr);

    const TaskTemplate& templateToApply() const { return m_template; }
    QString heading() const;
    // Projects without the two Inboxes, where adding is allowed, by
    // sortOrder (equal ones in the store's order).
    QList<Project> availableProjects() const;
    // The symbol of a project's card.
    static QString iconFor(const Project& project);

    // Applies the template (none: the Inbox). True when the store took it;
    // then `applied` turns on and the sheet confirms and closes.
    bool apply(const std::optional<QString>& projectId);
    bool applied() const { return m_applied; }

signals:
    // The store's projects changed: the cards are rebuilt.
    void projectsChanged();
    void appliedChanged();

private:
    TemplatesStore& m_store;
    TaskTemplate m_template;
    bool m_applied = false;
};

} // namespace mk
