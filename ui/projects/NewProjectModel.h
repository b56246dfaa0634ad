#pragma once

#include "models/Friend.h"
#include "models/Project.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <memory>
#include <optional>

namespace mk {

class Clock;
class DelayScheduler;
class FirestoreService;
class ProjectsStore;
class SharingStore;
class ShareService;

// The new-project flow without widgets: the details step (name, icon,
// colour, group), the create action, and the sharing step that adds friends
// one at a time with full permissions.
class NewProjectModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        ShareService* share = nullptr;
        DelayScheduler* scheduler = nullptr;
        const Clock* clock = nullptr;
    };
    // The pause between sharing a project and adding its first member.
    static constexpr int kShareSettleMs = 300;

    explicit NewProjectModel(const Services& services, QObject* parent = nullptr);

    ProjectsStore& store() const { return *m_store; }
    // None without a sharing service.
    SharingStore* sharing() const { return m_sharing.get(); }

    const QString& projectName() const { return m_projectName; }
    void setProjectName(const QString& name);
    const QString& selectedIcon() const { return m_selectedIcon; }
    void setSelectedIcon(const QString& icon);
    const std::optional<QString>& selectedColor() const { return m_selectedColor; }
    void setSelectedColor(std::optional<QString> color);
    const QColor& customColor() const { return m_customColor; }
    // A changed custom colour becomes the selection as "#RRGGBB".
    void setCustomColor(const QColor& color);
    const std::optional<QString>& selectedGroupId() const { return m_selectedGroupId; }
    void setSelectedGroupId(std::optional<QString> id);
    int step() const { return m_step; }
    const std::optional<Project>& createdProject() const { return m_createdProject; }
    const QSet<QString>& selectedFriendIds() const { return m_selectedFriendIds; }
    const std::optional<QString>& addingFriendId() const { return m_addingFriendId; }
    bool isCreating() const { return m_isCreating; }

    bool canCreate() const;
    QString title() const;
    QStringList suggestedIcons() const;
    // The group picker is shown only when the user has groups of their own.
    bool showsGroupSection() const;
    // "None" first, then each resolved group: (id or none, name).
    QList<std::pair<std::optional<QString>, QString>> groupChoices() const;

    void createProject();
    void goBack();

    // Sharing step.
    QString shownProjectName() const;
    bool isAdded(const Friend& f) const { return m_selectedFriendIds.contains(f.userId); }
    bool isInProgress(const Friend& f) const { return m_addingFriendId == f.userId; }
    // Every row waits while an add runs: a second share would rewrite the
    // shared record with the owner as its only member.
    bool canAdd(const Friend& f) const;
    void addFriendToProject(const Friend& f);
    QString footerText() const;

signals:
    void changed();

private:
    friend struct NewProjectSteps;
    void afterShare(const Project& project, bool shared);
    void afterAdd(const Friend& f, bool added);
    const Clock& clock() const;

    Services m_services;
    ProjectsStore* m_store = nullptr;
    std::shared_ptr<SharingStore> m_sharing;
    QString m_projectName;
    QString m_selectedIcon = QStringLiteral("folder.fill");
    std::optional<QString> m_selectedColor;
    QColor m_customColor;
    std::optional<QString> m_selectedGroupId;
    int m_step = 1;
    std::optional<Project> m_createdProject;
    QSet<QString> m_selectedFriendIds;
    std::optional<QString> m_addingFriendId;
    bool m_isCreating = false;
};

} // namespace mk
