#pragma once

#include "ui/sharing/SharingScreenServices.h"

#include <QDialog>
#include <QPointer>

#include "models/TaskTemplate.h"

class QLabel;
class QVBoxLayout;

namespace mk {

class SharedTemplateCard;
class SheetBar;
class TemplateShareManagementModel;

// The "Template Sharing" sheet: "My Templates" and "Shared With Me", a card
// per template, or the empty state when there are none. Cards are kept by
// section and template id and updated in place as the store delivers.
class TemplateShareManagementView : public QDialog {
    Q_OBJECT
public:
    explicit TemplateShareManagementView(SharingScreenServices services, QWidget* parent = nullptr);
    ~TemplateShareManagementView() override;

    TemplateShareManagementModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    // The cards of "My Templates" (owner-managed) or of "Shared With Me".
    QList<SharedTemplateCard*> cards(bool ownerManaged) const;
    SharedTemplateCard* card(const QString& templateId, bool ownerManaged) const;
    QLabel* ownHeader() const { return m_ownHeader; }
    QLabel* sharedHeader() const { return m_sharedHeader; }
    QWidget* emptyState() const { return m_empty; }
    QDialog* friendPicker() const { return m_picker; }

protected:
    bool event(QEvent* event) override;

private:
    struct Section {
        QVBoxLayout* layout = nullptr;
        QList<std::pair<QString, SharedTemplateCard*>> cards;
    };
    QWidget* buildEmptyState(QWidget* parent);
    QLabel* sectionHeader(const QString& title, QWidget* parent);
    void sync();
    void syncSection(Section& section, const QList<TaskTemplate>& templates, bool ownerManaged);
    SharedTemplateCard* makeCard(const TaskTemplate& t, bool ownerManaged, QWidget* parent);
    void present();
    void applyColors();

    TemplateShareManagementModel* m_model;
    SheetBar* m_bar = nullptr;
    QLabel* m_ownHeader = nullptr;
    QLabel* m_sharedHeader = nullptr;
    QWidget* m_own = nullptr;
    QWidget* m_shared = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    Section m_ownSection;
    Section m_sharedSection;
    QPointer<QDialog> m_picker;
    bool m_askingRemove = false;
    bool m_askingStop = false;
    bool m_showingError = false;
};

} // namespace mk
