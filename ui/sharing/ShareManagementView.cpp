/*
 * Builds the sharing sheet and keeps it in step with a ShareManagementModel. Clicks on the cards
 * go to the model, and the model's changed signal leads back to sync(), which updates the cards,
 * resets the tab order and ends in present(). present() opens the friend picker, the confirmation
 * questions or the error alert that the model asks for at that moment. The answers go back to the
 * model, so the cards are redrawn from its content and not from the click itself.
 */
#include "ui/sharing/ShareManagementView.h"

#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TabOrder.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/KeyedWidgets.h"
#include "ui/sharing/ShareManagementModel.h"
#include "ui/sharing/SharedProjectCard.h"
#include "ui/sharing/SharingAlerts.h"
#include "ui/sharing/SharingSheet.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

// The Inbox card must exist before the first sync(): that call compares its content, and
// makeProjectCard() takes the parent of new cards from it. The model is a child of the dialog and
// is deleted with it.
ShareManagementView::ShareManagementView(SharingScreenServices services, QWidget* parent)
    : QDialog(parent), m_model(new ShareManagementModel(std::move(services), this))
{
    setObjectName(QStringLiteral("shareManagement"));
    m_list = buildSharingSheet(this, QStringLiteral("Sharing"), QStringLiteral("shareManagement_button_done"), &m_bar);
    QWidget* content = m_list->parentWidget();
    m_inbox = new SharedProjectCard(m_model->inboxCard(), content);
    connect(m_inbox, &SharingCard::headerClicked, m_model, &ShareManagementModel::toggleInbox);
    connect(m_inbox, &SharedProjectCard::addClicked, m_model, &ShareManagementModel::addUserToInbox);
    connect(m_inbox, &SharedProjectCard::stopClicked, m_model, &ShareManagementModel::askToStopSharingInbox);
    wireMembers(m_inbox);
    m_list->addWidget(m_inbox);
    m_list->addSpacing(40);
    // The stretch takes up spare height, so that a short list stays at the top of the sheet.
    m_list->addStretch(1);

    connect(m_model, &ShareManagementModel::changed, this, &ShareManagementView::sync);
    sync();
}

ShareManagementView::~ShareManagementView() = default;

QList<SharedProjectCard*> ShareManagementView::projectCards() const
{
    QList<SharedProjectCard*> cards;
    for (const auto& [id, card] : m_cards)
        cards.append(card);
    return cards;
}

SharedProjectCard* ShareManagementView::projectCard(const QString& projectId) const
{
    return widgetWithKey(m_cards, projectId);
}

// The handlers capture the project id and not a Project, so a card kept through many updates
// cannot act on an old copy.
SharedProjectCard* ShareManagementView::makeProjectCard(const QString& projectId)
{
    // The card answers with the project as the store holds it at the click.
    auto current = [this, projectId]() -> std::optional<Project> {
        for (const Project& p : m_model->allProjects())
            if (p.id == projectId)
                return p;
        // A project that has left the list gives nullopt, and the add and stop handlers then do
        // nothing.
        return std::nullopt;
    };
    // Used when the id is not found, so that projectCard() still has a Project with the right id
    // to work from.
    Project placeholder;
    placeholder.id = projectId;
    auto* card = new SharedProjectCard(m_model->projectCard(current().value_or(placeholder)), m_inbox->parentWidget());
    connect(card, &SharingCard::headerClicked, m_model, [this, projectId] { m_model->toggleProject(projectId); });
    connect(card, &SharedProjectCard::addClicked, m_model, [this, current] {
        if (const auto p = current())
            m_model->addUser(*p);
    });
    connect(card, &SharedProjectCard::stopClicked, m_model, [this, current] {
        if (const auto p = current())
            m_model->askToStopSharing(*p);
    });
    wireMembers(card);
    return card;
}

// Serves project cards and the Inbox card alike, because the project id arrives as an argument of
// the card's signals.
void ShareManagementView::wireMembers(SharedProjectCard* card)
{
    connect(card, &SharedProjectCard::removeRequested, m_model, &ShareManagementModel::askToRemove);
    connect(card, &SharedProjectCard::permissionsChosen, m_model, &ShareManagementModel::changePermissions);
}

void ShareManagementView::sync()
{
    syncKeyedWidgets<SharedProjectCard, Project>(
        m_cards, m_list, m_model->allProjects(), [](const Project& p) { return p.id; },
        [this](const Project& p) { return makeProjectCard(p.id); },
        [this](SharedProjectCard* card, const Project& p) {
            // sync() is not told which project changed, so the content is compared first and a
            // card that already shows the same content is left alone.
            const ProjectCardContent content = m_model->projectCard(p);
            if (!(card->content() == content))
                card->setContent(content);
        });
    const ProjectCardContent inbox = m_model->inboxCard();
    if (!(m_inbox->content() == inbox))
        m_inbox->setContent(inbox);
    // Cards are made and moved as the projects change; the keyboard meets
    // them as they stand in the list, the Inbox's last.
    QList<QWidget*> cards;
    // Spacing and stretch items have no widget: itemAt(i)->widget() is null for them and they are
    // skipped.
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* card = m_list->itemAt(i)->widget())
            cards << card;
    chainBlocksInTabOrder(m_bar->primaryButton(), cards);
    present();
}

// Runs at the end of every sync(), so it can be called again while something is already open.
// m_picker keeps a second picker from being made, and the questions and the alert each hand over a
// bool of their own that lives in this view. The checks do not exclude one another: one pass can
// find several of them true.
void ShareManagementView::present()
{
    const SharingScreenServices& s = m_model->services();
    if (m_model->showingFriendPicker() && !m_picker) {
        const QString id = *m_model->showingFriendPicker();
        auto* picker = new FriendPickerView(s, id, m_model->existingMemberIds(id), this);
        m_picker = picker;
        // However the picker closes, the screen forgets it.
        connect(picker, &QDialog::finished, this, [this] {
            // Cleared before the model is told, so that a sync() run from within
            // closeFriendPicker() already finds no picker here.
            m_picker = nullptr;
            m_model->closeFriendPicker();
        });
        // A picker deleted without being finished emits no finished signal; this connection tells
        // the model in that case too.
        connect(picker, &QObject::destroyed, m_model, &ShareManagementModel::closeFriendPicker);
        SheetPresenter& sheets = SheetPresenter::orWindowModal(s.sheets);
        sheets.presentSheet(picker, this);
    }
    // The answer callbacks capture this pointer by value and not the view.
    ShareManagementModel* m = m_model;
    if (m->showRemoveConfirm())
        askSharingQuestion(
            s.confirmations, this, QStringLiteral("Remove Member"), m->removeConfirmationMessage(),
            QStringLiteral("Remove"), QStringLiteral("shareManagement_button_removeMember"), &m_askingRemove,
            [m] { m->confirmRemove(); }, [m] { m->cancelRemove(); });
    if (m->showStopSharingProjectConfirm())
        askSharingQuestion(
            s.confirmations, this, QStringLiteral("Stop Sharing Project"),
            QStringLiteral("This project will go back to being personal. Tasks and notes will be preserved."),
            QStringLiteral("Stop Sharing"), QStringLiteral("shareManagement_button_stopSharingProject"),
            &m_askingStopProject, [m] { m->confirmStopSharingProject(); }, [m] { m->cancelStopSharingProject(); });
    if (m->showUnsharingInboxConfirm())
        askSharingQuestion(
            s.confirmations, this, QStringLiteral("Stop Sharing Inbox"),
            QStringLiteral("Your inbox will go back to being personal. All tasks will be preserved."),
            QStringLiteral("Stop Sharing"), QStringLiteral("shareManagement_button_stopSharingInbox"),
            &m_askingStopInbox, [m] { m->confirmStopSharingInbox(); }, [m] { m->cancelStopSharingInbox(); });
    if (m->showErrorAlert())
        showSharingError(s.alerts, this, QStringLiteral("Sharing Error"), m->errorMessage(),
                         QStringLiteral("shareManagement_button_errorOk"), &m_showingError,
                         [m] { m->closeErrorAlert(); });
}

bool ShareManagementView::event(QEvent* event)
{
    // The palette is set again when the environment changes, and the event still goes on to
    // QDialog for its own handling.
    if (event->type() == environmentChangeEventType())
        applySheetPalette(this);
    return QDialog::event(event);
}

} // namespace mk
