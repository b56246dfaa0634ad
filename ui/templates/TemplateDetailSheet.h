#pragma once

#include "models/TaskTemplate.h"
#include "ui/templates/TemplateEditorModel.h"

#include <QDialog>

class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace mk {

class AlertPresenter;
class ConfirmationPresenter;
class DelayScheduler;
class FormSection;
class SheetBar;
class SheetPresenter;
class TemplateFriendPickerPresenter;

// The template editor: name, icon and ordered lines in a grouped form, the
// sharing section, "Apply to Project..." and (for an owned shared template)
// "Delete Template". Save writes and closes; Cancel and Escape close without
// writing.
class TemplateDetailSheet : public QDialog {
    Q_OBJECT
public:
    struct Services {
        TemplateEditorModel::Services editor;
        SheetPresenter* sheets = nullptr; // window-modal sheets when null
        ConfirmationPresenter* confirmations = nullptr; // the window-modal box when null
        AlertPresenter* alerts = nullptr; // the real message box when null
        DelayScheduler* scheduler = nullptr; // the event loop when null
        TemplateFriendPickerPresenter* friendPicker = nullptr; // none: no picker opens
    };
    static constexpr QSize kMinimumSize{480, 440};
    static constexpr QSize kIdealSize{540, 640};
    static constexpr QSize kMaximumSize{640, 640};

    TemplateDetailSheet(const Services& services, std::optional<TaskTemplate> t, QWidget* parent = nullptr);

    TemplateEditorModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    QListWidget* itemList() const { return m_items; }
    FormSection* itemsSection() const { return m_itemsSection; }

protected:
    bool event(QEvent* event) override;

private:
    QWidget* buildForm();
    void sync();
    void syncItems();
    void syncSharing();
    void itemsReordered();
    void askDelete();
    void askStopSharing();
    void askRemove(const SharedProjectMember& member);
    void showShareError(const QString& message);
    void openFriendPicker(const TaskTemplate& t, const QSet<QString>& existing);
    void openApply();
    void applyColors();

    Services m_services;
    TemplateEditorModel* m_model = nullptr;
    SheetBar* m_bar = nullptr;
    QWidget* m_noticeSection = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_name = nullptr;
    QList<QToolButton*> m_iconButtons;
    FormSection* m_itemsSection = nullptr;
    QListWidget* m_items = nullptr;
    QWidget* m_itemsHolder = nullptr;
    QLineEdit* m_newItem = nullptr;
    QToolButton* m_addItem = nullptr;
    FormSection* m_sharingSection = nullptr;
    QWidget* m_sharingBody = nullptr;
    QWidget* m_applySection = nullptr;
    QWidget* m_deleteSection = nullptr;
    bool m_syncing = false;
};

} // namespace mk
