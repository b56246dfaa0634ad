#pragma once

#include "ui/projects/NewProjectPieces.h"
#include "ui/projects/ProjectSettingsModel.h"

#include <QDialog>
#include <QList>
#include <functional>

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace mk {

class AlertPresenter;
class ColorSwatchButton;
class ConfirmationPresenter;
class FormSection;
class FormToggle;
class IconChoiceButton;
class ProjectColumnsEditor;
class ProjectSharingSection;
class SheetBar;
class SheetPresenter;

// The project settings sheet: name, icon, colour and group, visibility,
// sharing, default view and kanban columns, the project's place in the list,
// and deleting, leaving or no longer sharing it. The form is written by Save
// in one store write; Cancel drops it. Moves and sharing act at once.
class ProjectSettingsSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        ProjectSettingsModel::Services model;
        ConfirmationPresenter* confirmations = nullptr; // the window-modal box when null
        AlertPresenter* alerts = nullptr; // the real message box when null
        SheetPresenter* sheets = nullptr; // window-modal sheets when null
        // Opens the friend picker of a shared project; none: a placeholder
        // sheet stands in for it.
        std::function<void(const QString& projectId, const QStringList& existingMemberIds, QWidget* window)>
            openFriendPicker;
    };
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{520, 560};
    static constexpr QSize kMaximumSize{600, 600};

    ProjectSettingsSheet(Services services, QString projectId, Project initialProject, QWidget* parent = nullptr);

    ProjectSettingsModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    QLineEdit* nameField() const { return m_name; }
    QList<IconChoiceButton*> suggestedButtons() const;
    const QList<IconChoiceButton*>& gridButtons() const { return m_gridButtons; }
    QWidget* suggestionsBlock() const { return m_suggestions.block; }
    QWidget* groupSection() const { return m_groupSection; }
    QWidget* sharingSection() const;
    QWidget* kanbanSection() const;
    ProjectColumnsEditor* columnsEditor() const { return m_columns; }
    QWidget* bottomSection() const { return m_bottomSection; }
    QLabel* visibilityFooter() const { return m_visibilityFooter; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildForm();
    QWidget* buildIconSection(QWidget* parent);
    QWidget* buildColorSection(QWidget* parent);
    QWidget* buildVisibilitySection(QWidget* parent);
    QWidget* buildViewSection(QWidget* parent);
    QWidget* buildReorderSection(QWidget* parent);
    QWidget* buildBottomSection(QWidget* parent);
    void sync();
    void syncSuggestions();
    void syncSelections();
    void syncGroups();
    void applyColors();
    void askDelete();
    void askLeave();
    void askStopSharing();
    void askRemove(const SharedProjectMember& member);
    void showShareError(const QString& message);
    void openFriendPicker(const QString& projectId, const QStringList& existingMemberIds);
    ConfirmationPresenter& confirmations() const;

    Services m_services;
    ProjectSettingsModel* m_model = nullptr;
    SheetBar* m_bar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_name = nullptr;
    IconSuggestionBlock m_suggestions;
    QList<IconChoiceButton*> m_gridButtons;
    ColorChoiceButtons m_colors;
    QWidget* m_groupSection = nullptr;
    QComboBox* m_group = nullptr;
    QList<std::pair<std::optional<QString>, QString>> m_shownGroups;
    FormToggle* m_hideFromToday = nullptr;
    FormToggle* m_hideFromInbox = nullptr;
    QWidget* m_hideFromInboxHolder = nullptr;
    QLabel* m_visibilityFooter = nullptr;
    ProjectSharingSection* m_sharing = nullptr;
    QButtonGroup* m_view = nullptr;
    ProjectColumnsEditor* m_columns = nullptr;
    QPushButton* m_moveUp = nullptr;
    QPushButton* m_moveDown = nullptr;
    QWidget* m_bottomSection = nullptr;
    QPushButton* m_stopSharing = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_leave = nullptr;
    QWidget* m_stopSharingHolder = nullptr;
    QWidget* m_deleteHolder = nullptr;
    QWidget* m_leaveHolder = nullptr;
};

} // namespace mk
