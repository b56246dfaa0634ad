#pragma once

#include "ui/sharing/SharingScreenServices.h"

#include <QDialog>
#include <QPointer>

class QVBoxLayout;

namespace mk {

class SharedProjectCard;
class ShareManagementModel;
class SheetBar;

// The "Sharing" sheet: a card for every regular project of the user, shared
// or not, then the Inbox card. From it the owner shares a project or the
// Inbox, adds people through the friend picker, sets members' permissions,
// removes members and stops sharing. Cards are kept by project id and
// updated in place as the store delivers.
class ShareManagementView : public QDialog {
    Q_OBJECT
public:
    explicit ShareManagementView(SharingScreenServices services, QWidget* parent = nullptr);
    ~ShareManagementView() override;

    ShareManagementModel& model() const { return *m_model; }
    SheetBar* bar() const { return m_bar; }
    // The project cards in list order, and the Inbox card.
    QList<SharedProjectCard*> projectCards() const;
    SharedProjectCard* inboxCard() const { return m_inbox; }
    SharedProjectCard* projectCard(const QString& projectId) const;
    QDialog* friendPicker() const { return m_picker; }

protected:
    bool event(QEvent* event) override;

private:
    void sync();
    void present();
    SharedProjectCard* makeProjectCard(const QString& projectId);
    void wireMembers(SharedProjectCard* card);

    ShareManagementModel* m_model;
    SheetBar* m_bar = nullptr;
    QVBoxLayout* m_list = nullptr;
    QList<std::pair<QString, SharedProjectCard*>> m_cards;
    SharedProjectCard* m_inbox = nullptr;
    QPointer<QDialog> m_picker;
    bool m_askingRemove = false;
    bool m_askingStopProject = false;
    bool m_askingStopInbox = false;
    bool m_showingError = false;
};

} // namespace mk
