#pragma once

#include "models/SettingsKeys.h"
#include "models/TaskTemplate.h"
#include "models/TemplateGroup.h"
#include "ui/projects/ManualOrder.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

namespace mk {

class Clock;
class FirestoreService;
class TemplatesTabStore;
class Settings;

struct TemplateSection {
    TemplateGroup group;
    bool isEditable = false;
    QList<TaskTemplate> templates;
    friend bool operator==(const TemplateSection&, const TemplateSection&) = default;
};

// The sharing line and badge of a shared or own template's row.
struct TemplateRowSharing {
    QString subtitle;
    std::optional<QString> badge;
    friend bool operator==(const TemplateRowSharing&, const TemplateRowSharing&) = default;
};

// Everything the templates tab lists, top to bottom.
struct TemplatesTabContent {
    QList<TaskTemplate> sharedWithMe;
    QList<TemplateSection> sections;
    QList<TaskTemplate> starters;
    QString starterGroupName;
    // By template id, for the shared-with-me and own rows.
    QHash<QString, TemplateRowSharing> sharing;
    friend bool operator==(const TemplatesTabContent&, const TemplatesTabContent&) = default;
};

// The templates tab without widgets: sections, subtitles and badges, the
// template moves (one batch each), template groups, and the starter
// templates with their two device-local settings. The tab's content is kept,
// so a change that leaves it as it was announces nothing.
class TemplatesTabModel : public QObject {
    Q_OBJECT
public:
    struct Services {
        FirestoreService* store = nullptr;
        Settings* settings = nullptr;
        const Clock* clock = nullptr;
    };

    static inline const SettingKey<QByteArray>& kHiddenStarterTemplateIdsKey = settingsKeys::hiddenStarterTemplateIds;
    static inline const SettingKey<QString>& kStarterTemplateGroupNameKey = settingsKeys::starterTemplateGroupName;
    static inline const QString& kDefaultStarterGroupName = settingsKeys::starterTemplateGroupName.fallback;

    explicit TemplatesTabModel(const Services& services, QObject* parent = nullptr);

    TemplatesTabStore& store() const { return *m_store; }

    TemplatesTabContent content() const;

    // ---- Rows ----
    // "N items - Private", "... - Shared", "... - Shared with N", "... - Shared by X".
    QString templateSubtitle(const TaskTemplate& t) const;
    // The member badge's text ("Shared", a count, "Manage"); none without one.
    std::optional<QString> memberBadge(const TaskTemplate& t) const;
    int otherMemberCount(const TaskTemplate& t) const;

    // ---- Ordering ----
    QString groupKey(const TaskTemplate& t) const;
    QList<TaskTemplate> templatesInGroup(const QString& key) const;
    QList<TaskTemplate> templateUpdates(const QList<TaskTemplate>& newOrder, const QString& key) const;
    void moveTemplate(const TaskTemplate& t, ProjectMoveDirection direction);
    void moveTemplate(const TaskTemplate& t, ProjectMoveEdge edge);
    void moveTemplate(const TaskTemplate& t, const QString& targetGroupKey);
    bool canMoveUp(const TaskTemplate& t) const;
    bool canMoveDown(const TaskTemplate& t) const;
    QList<std::pair<QString, QString>> otherGroups(const TaskTemplate& t) const;

    // ---- Starters ----
    static QSet<QString> decodeHiddenIds(const QByteArray& data);
    static QByteArray encodeHiddenIds(const QSet<QString>& ids);
    QSet<QString> hiddenStarterTemplateIds() const;
    QList<TaskTemplate> visibleStarterTemplates() const;
    void hideStarterTemplate(const QString& id);
    void hideAllStarterTemplates();
    QString starterTemplateGroupName() const;
    // Saves a personal copy with new ids and opens the editor on it.
    TaskTemplate copyStarterTemplate(const TaskTemplate& starter);

    bool editingStarterTemplateGroup() const { return m_editingStarterTemplateGroup; }
    const QString& editStarterTemplateGroupName() const { return m_editStarterTemplateGroupName; }
    void setEditStarterTemplateGroupName(const QString& name) { m_editStarterTemplateGroupName = name; }
    void beginEditingStarterGroup();
    void cancelStarterGroup();
    void deleteStarterGroup();
    void saveStarterGroup();

    // ---- Template groups ----
    bool showingNewTemplateGroup() const { return m_showingNewTemplateGroup; }
    void setShowingNewTemplateGroup(bool showing);
    const QString& newTemplateGroupName() const { return m_newTemplateGroupName; }
    void setNewTemplateGroupName(const QString& name) { m_newTemplateGroupName = name; }
    const std::optional<TemplateGroup>& editingTemplateGroup() const { return m_editingTemplateGroup; }
    const QString& editTemplateGroupName() const { return m_editTemplateGroupName; }
    void setEditTemplateGroupName(const QString& name) { m_editTemplateGroupName = name; }
    void beginEditingTemplateGroup(const TemplateGroup& group);
    void cancelNewTemplateGroup();
    void createTemplateGroup();
    void cancelEditTemplateGroup();
    void deleteEditingTemplateGroup();
    void saveEditingTemplateGroup();

    // ---- Sheets and confirmations ----
    bool showingNewTemplate() const { return m_showingNewTemplate; }
    void setShowingNewTemplate(bool showing);
    const std::optional<TaskTemplate>& selectedTemplate() const { return m_selectedTemplate; }
    void setSelectedTemplate(std::optional<TaskTemplate> t);
    const std::optional<TaskTemplate>& templateToConfirmDelete() const { return m_templateToConfirmDelete; }
    void requestDelete(const TaskTemplate& t);
    void cancelDeleteTemplate();
    // Deletes the store's current record of the asked template; nothing when gone.
    void confirmDeleteTemplate();
    const std::optional<TaskTemplate>& starterTemplateToConfirmDelete() const { return m_starterToConfirmDelete; }
    void requestHideStarter(const TaskTemplate& t);
    void cancelHideStarter();
    void confirmHideStarter();

signals:
    void stateChanged();
    // What the tab lists changed.
    void contentChanged();

private:
    void reviewContent();
    const Clock& clock() const;
    bool groupExists(const QString& id) const;
    void notify();

    Services m_services;
    TemplatesTabStore* m_store = nullptr;
    TemplatesTabContent m_content;
    bool m_showingNewTemplate = false;
    std::optional<TaskTemplate> m_selectedTemplate;
    std::optional<TaskTemplate> m_templateToConfirmDelete;
    std::optional<TaskTemplate> m_starterToConfirmDelete;
    bool m_showingNewTemplateGroup = false;
    QString m_newTemplateGroupName;
    std::optional<TemplateGroup> m_editingTemplateGroup;
    QString m_editTemplateGroupName;
    bool m_editingStarterTemplateGroup = false;
    QString m_editStarterTemplateGroupName;
};

} // namespace mk
