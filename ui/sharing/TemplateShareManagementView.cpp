/*
 * Lays out the template sharing sheet and keeps it in step with its model. Every changed signal
 * leads to sync, which reads both template lists, updates the cards in their two sections, shows
 * or hides headers and the empty state, and finishes in present. There the model's pending state
 * is turned into the friend picker, a confirmation or the error alert. User input travels the
 * other way: card signals and dialog answers call model methods, which emit changed and so bring
 * control back to sync. The view holds no sharing state of its own beyond the record of which
 * dialogs are up.
 */
#include "ui/sharing/TemplateShareManagementView.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"
#include "ui/sharing/KeyedWidgets.h"
#include "ui/sharing/SharedTemplateCard.h"
#include "ui/sharing/SharingAlerts.h"
#include "ui/sharing/SharingSheet.h"
#include "ui/sharing/TemplateFriendPickerView.h"
#include "ui/sharing/TemplateShareManagementModel.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace mk {

TemplateShareManagementView::TemplateShareManagementView(SharingScreenServices services, QWidget* parent)
    : QDialog(parent), m_model(new TemplateShareManagementModel(std::move(services), this))
{
    setObjectName(QStringLiteral("templateShareManagement"));
    QVBoxLayout* list = buildSharingSheet(this, QStringLiteral("Template Sharing"),
                                          QStringLiteral("templateShareManagement_button_done"), &m_bar);
    // Headers, sections and empty state are parented to the widget that owns the list layout, not
    // to the dialog itself.
    QWidget* content = list->parentWidget();
    m_ownHeader = sectionHeader(QStringLiteral("My Templates"), content);
    list->addWidget(m_ownHeader);
    m_own = new QWidget(content);
    m_ownSection.layout = new QVBoxLayout(m_own);
    list->addWidget(m_own);
    m_sharedHeader = sectionHeader(QStringLiteral("Shared With Me"), content);
    list->addWidget(m_sharedHeader);
    m_shared = new QWidget(content);
    m_sharedSection.layout = new QVBoxLayout(m_shared);
    list->addWidget(m_shared);
    for (QVBoxLayout* l : {m_ownSection.layout, m_sharedSection.layout}) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(12);
    }
    m_empty = buildEmptyState(content);
    list->addWidget(m_empty);
    list->addSpacing(40);
    list->addStretch(1);

    connect(m_model, &TemplateShareManagementModel::changed, this, &TemplateShareManagementView::sync);
    applyColors();
    // Needs both section layouts, the headers and the empty state to exist, so it comes last. It
    // also opens whatever the model already has pending.
    sync();
}

TemplateShareManagementView::~TemplateShareManagementView() = default;

QLabel* TemplateShareManagementView::sectionHeader(const QString& title, QWidget* parent)
{
    // Shown upper-cased, with a little tracking.
    QLabel* header = makePlainLabel(title.toUpper(), 13, QFont::DemiBold, parent);
    QFont f = header->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    header->setFont(f);
    return header;
}

QWidget* TemplateShareManagementView::buildEmptyState(QWidget* parent)
{
    auto* empty = new QWidget(parent);
    auto* v = new QVBoxLayout(empty);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    v->addSpacing(80);
    m_emptyIcon = new QLabel(empty);
    v->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = makePlainLabel(QStringLiteral("No custom templates yet"), 18, QFont::DemiBold, empty);
    v->addWidget(m_emptyTitle, 0, Qt::AlignHCenter);
    m_emptyText = makePlainLabel(
        QStringLiteral(
            "Create a template first, then share it directly with anyone who should be able to use it anywhere."),
        14, QFont::Normal, empty);
    m_emptyText->setWordWrap(true);
    m_emptyText->setAlignment(Qt::AlignHCenter);
    v->addWidget(m_emptyText);
    return empty;
}

QList<SharedTemplateCard*> TemplateShareManagementView::cards(bool ownerManaged) const
{
    QList<SharedTemplateCard*> cards;
    for (const auto& [id, card] : (ownerManaged ? m_ownSection : m_sharedSection).cards)
        cards.append(card);
    return cards;
}

SharedTemplateCard* TemplateShareManagementView::card(const QString& templateId, bool ownerManaged) const
{
    return widgetWithKey((ownerManaged ? m_ownSection : m_sharedSection).cards, templateId);
}

// Matches cards to templates by template id through three callbacks: one gives the key, one builds
// a card for a template, one brings an existing card up to date.
void TemplateShareManagementView::syncSection(Section& section, const QList<TaskTemplate>& templates, bool ownerManaged)
{
    syncKeyedWidgets<SharedTemplateCard, TaskTemplate>(
        section.cards, section.layout, templates, [](const TaskTemplate& t) { return t.id; },
        [&](const TaskTemplate& t) { return makeCard(t, ownerManaged, section.layout->parentWidget()); },
        [&](SharedTemplateCard* card, const TaskTemplate& t) {
            const TemplateCardContent content = m_model->card(t, ownerManaged);
            // changed fires for any state change, such as another card being toggled, so a card
            // whose content is equal in every field is left untouched.
            if (!(card->content() == content))
                card->setContent(content);
        });
}

// Builds a card and wires its signals to the model. The closures keep the template's id instead of
// the template, because a card outlives updates to its record: a template that was private when
// the card was made may be shared by the time of the click.
SharedTemplateCard* TemplateShareManagementView::makeCard(const TaskTemplate& t, bool ownerManaged, QWidget* parent)
{
    auto* card = new SharedTemplateCard(m_model->card(t, ownerManaged), parent);
    const QString id = t.id;
    // The actions take the template as the store holds it at the click.
    auto current = [this, id, ownerManaged]() -> std::optional<TaskTemplate> {
        for (const TaskTemplate& x : ownerManaged ? m_model->ownTemplates() : m_model->sharedWithMe())
            if (x.id == id)
                return x;
        // The template has left its section since the card was drawn; the handlers then ignore the
        // click.
        return std::nullopt;
    };
    // Toggling needs just the id, so no lookup is made here.
    connect(card, &SharingCard::headerClicked, m_model, [this, id] { m_model->toggle(id); });
    connect(card, &SharedTemplateCard::addClicked, m_model, [this, current] {
        if (const auto x = current())
            m_model->openAddUser(*x);
    });
    connect(card, &SharedTemplateCard::stopClicked, m_model, [this, current] {
        if (const auto x = current())
            m_model->askToStopSharing(*x);
    });
    connect(card, &SharedTemplateCard::removeRequested, m_model, [this, current](const SharedProjectMember& m) {
        if (const auto x = current())
            m_model->askToRemove(m, *x);
    });
    return card;
}

void TemplateShareManagementView::sync()
{
    const QList<TaskTemplate> own = m_model->ownTemplates();
    const QList<TaskTemplate> shared = m_model->sharedWithMe();
    syncSection(m_ownSection, own, true);
    syncSection(m_sharedSection, shared, false);
    m_ownHeader->setVisible(!own.isEmpty());
    m_own->setVisible(!own.isEmpty());
    m_sharedHeader->setVisible(!shared.isEmpty());
    // The 12 pixel gap separates this header from the section above; with no own templates it is
    // the first thing in the list and gets none.
    m_sharedHeader->setContentsMargins(0, own.isEmpty() ? 0 : 12, 0, 0);
    m_shared->setVisible(!shared.isEmpty());
    m_empty->setVisible(own.isEmpty() && shared.isEmpty());
    present();
}

// Opens the dialogs the model's state asks for. It runs after every change, also while a dialog is
// up, so each branch carries a marker of its own: m_picker or one of the three flags.
void TemplateShareManagementView::present()
{
    const SharingScreenServices& s = m_model->services();
    TemplateShareManagementModel* m = m_model;
    // While the picker is open addingTemplate stays set, and a store update would otherwise open a
    // second one on top.
    if (m->addingTemplate() && !m_picker) {
        // A copy, since closeFriendPicker empties the optional that addingTemplate() refers to.
        const TaskTemplate t = *m->addingTemplate();
        auto* picker = new TemplateFriendPickerView(s, t, m->existingMemberIds(t), this);
        m_picker = picker;
        connect(picker, &QDialog::finished, this, [this] {
            // Cleared by hand because the finished dialog may still exist for a while; a pointer
            // left set would keep the next picker from opening.
            m_picker = nullptr;
            m_model->closeFriendPicker();
        });
        // Covers a picker that is deleted without finishing, which would leave addingTemplate set.
        // After a normal finish this second call has no effect.
        connect(picker, &QObject::destroyed, m, &TemplateShareManagementModel::closeFriendPicker);
        SheetPresenter& sheets = SheetPresenter::orWindowModal(s.sheets);
        sheets.presentSheet(picker, this);
    }
    // Both answers empty removingMember before the model emits changed, so the next pass through
    // here does not ask again. The callbacks capture the model pointer, not the view.
    if (m->removingMember())
        askSharingQuestion(
            s.confirmations, this, QStringLiteral("Remove User"), m->removeConfirmationMessage(),
            QStringLiteral("Remove"), QStringLiteral("templateShareManagement_button_removeMember"), &m_askingRemove,
            [m] { m->confirmRemove(); }, [m] { m->cancelRemove(); });
    // Works like the removal question: confirming or cancelling empties stopSharingTemplate first,
    // and a confirmed stop starts the service call after that.
    if (m->stopSharingTemplate())
        askSharingQuestion(
            s.confirmations, this, QStringLiteral("Stop Sharing Template"),
            QStringLiteral("This template will go back to being private. Everyone else will lose access."),
            QStringLiteral("Stop Sharing"), QStringLiteral("templateShareManagement_button_stopSharing"), &m_askingStop,
            [m] { m->confirmStopSharing(); }, [m] { m->cancelStopSharing(); });
    // showErrorAlert stays true until the alert's callback reaches closeErrorAlert, so later
    // changes pass this branch again while the alert is up.
    if (m->showErrorAlert())
        showSharingError(s.alerts, this, QStringLiteral("Template Sharing"), m->errorMessage(),
                         QStringLiteral("templateShareManagement_button_errorOk"), &m_showingError,
                         [m] { m->closeErrorAlert(); });
}

void TemplateShareManagementView::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_ownHeader, c.secondaryText());
    ColorRoles::setTextColor(m_sharedHeader, c.secondaryText());
    // The colour and the pixel ratio are baked into the pixmap, so a theme change needs a newly
    // drawn one, not just a new palette.
    m_emptyIcon->setPixmap(
        IconProvider::shared().pixmap(u"square.and.arrow.up.circle", c.secondaryText(), 40, devicePixelRatioF()));
    ColorRoles::setTextColor(m_emptyTitle, c.primaryText());
    ColorRoles::setTextColor(m_emptyText, c.quietText());
}

bool TemplateShareManagementView::event(QEvent* event)
{
    // Recolours this sheet on a theme environment change, then still passes the event on so that
    // QDialog's own handling takes place.
    if (event->type() == environmentChangeEventType()) {
        applySheetPalette(this);
        applyColors();
    }
    return QDialog::event(event);
}

} // namespace mk
