#pragma once

#include "models/SharedProjectMember.h"
#include "models/TaskTemplate.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class ShareService;
class SharingStore;
class TemplatesStore;

// The template editor's state, rules and actions, widget-free: name, icon
// and ordered lines being edited, who may save, delete and share, and the
// sharing steps, which run on after the editor has gone.
class TemplateEditorModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        ShareService* share = nullptr; // none: the sharing buttons do nothing
        const Clock* clock = nullptr;
        // The signed-in account id; the member list leaves it out.
        std::optional<QString> accountUid;
        // The display name of the signed-in hosted-database user, if any.
        std::function<std::optional<QString>()> displayName;
    };

    enum class SharingVariant { privateTemplate, shared };

    static const QStringList& iconOptions();

    TemplateEditorModel(Services services, std::optional<TaskTemplate> initial, QObject* parent = nullptr);

    // Editing state.
    const QString& name() const { return m_name; }
    void setName(const QString& name);
    const QString& icon() const { return m_icon; }
    void setIcon(const QString& icon);
    const QList<TemplateItem>& items() const { return m_items; }
    const QString& newItemTitle() const { return m_newItemTitle; }
    void setNewItemTitle(const QString& text);
    const QString& draftTemplateId() const { return m_draftTemplateId; }
    const std::optional<TaskTemplate>& savedTemplate() const { return m_savedTemplate; }

    // The saved version when there is one, else the template opened.
    std::optional<TaskTemplate> baseTemplate() const;
    bool isNew() const { return !baseTemplate(); }
    QString windowTitle() const;
    QString itemsHeader() const;

    bool canModifyExistingTemplate() const;
    bool canSaveTemplate() const;
    bool canDeleteTemplate() const;
    bool canManageSharing() const;
    bool showsReadOnlyNotice() const { return !isNew() && !canModifyExistingTemplate(); }
    bool canAddItem() const;
    QList<SharedProjectMember> sharedTemplateMembers() const;

    TaskTemplate currentTemplate() const;
    void save();
    void addItem();
    void removeItem(const QString& itemId);
    // Moves the item at `from` so that it lands at position `to` of the list
    // without it.
    void moveItem(int from, int to);
    void reindex();
    // The confirmed delete: to Recently Deleted with an undo entry.
    void deleteTemplate();

    // Sharing section.
    SharingVariant sharingVariant() const;
    bool isOwner() const;
    QString sharingTitle() const;
    QString sharingSubtitle() const;
    QString shareButtonText() const;
    bool shareButtonEnabled() const;

    TaskTemplate persistCurrentTemplate();
    void shareFromEditor();
    void addUser();
    void stopSharing();
    void removeMember(const SharedProjectMember& member);
    bool shareActionInFlight() const { return m_shareActionInFlight; }
    const std::optional<TaskTemplate>& sharingTemplate() const { return m_sharingTemplate; }
    void clearSharingTemplate();
    // Every member of the template, the signed-in user included.
    QSet<QString> existingMemberIds(const TaskTemplate& t) const;

signals:
    void changed();
    // The add-user picker should open for the template.
    void friendPickerRequested(const TaskTemplate& t, const QSet<QString>& existingMemberIds);
    // The "Template Sharing" alert with its one sentence.
    void shareFailed(const QString& message);

private:
    void setInFlight(bool inFlight);
    void failed(const QString& fallback);
    void openPicker(const TaskTemplate& t);

    Services m_services;
    // The door onto services.store the rules read and write through; the
    // sharing steps hand the store itself to the sharing service.
    TemplatesStore* m_store = nullptr;
    std::shared_ptr<SharingStore> m_sharing;
    std::optional<TaskTemplate> m_template;
    QString m_name;
    QString m_icon;
    QList<TemplateItem> m_items;
    QString m_newItemTitle;
    QString m_draftTemplateId;
    std::optional<TaskTemplate> m_savedTemplate;
    std::optional<TaskTemplate> m_sharingTemplate;
    bool m_shareActionInFlight = false;
};

} // namespace mk
