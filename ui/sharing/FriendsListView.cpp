#include "ui/sharing/FriendsListView.h"

#include "sharing/ShareService.h"
#include "ui/components/AlertPresenter.h"
#include "ui/components/ColorRoles.h"
#include "ui/components/ConfirmationPresenter.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/RoundIconButton.h"
#include "ui/components/ScreenTitleHeader.h"
#include "ui/components/SheetPresenter.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/DisplayNamePrompt.h"
#include "ui/sharing/FriendsListModel.h"
#include "ui/sharing/FriendsListRows.h"
#include "ui/sharing/FriendsStore.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace mk {

namespace {

constexpr int kMaxColumnWidth = 720;

QWidget* rowBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    return box;
}

// Brings a section's rows in line with its records: rows of records that
// left are deleted, new records get a row, kept rows are updated in place
// and moved only when their place changed.
template <typename Row, typename Record, typename Make, typename Update>
void reconcile(QWidget* box, QHash<QString, Row*>& rows, const QList<Record>& records, Make make, Update update)
{
    auto* layout = static_cast<QVBoxLayout*>(box->layout());
    QSet<QString> present;
    for (const Record& r : records)
        present.insert(r.id);
    for (auto it = rows.begin(); it != rows.end();) {
        if (present.contains(it.key())) {
            ++it;
            continue;
        }
        delete it.value();
        it = rows.erase(it);
    }
    int index = 0;
    for (const Record& r : records) {
        Row* row = rows.value(r.id);
        if (!row) {
            row = make(r);
            rows.insert(r.id, row);
        } else {
            update(row, r);
        }
        if (layout->indexOf(row) != index) {
            layout->removeWidget(row);
            layout->insertWidget(index, row);
        }
        ++index;
    }
    box->setVisible(!records.isEmpty());
}

AlertPresenter& fallbackAlerts()
{
    static WidgetAlertPresenter presenter;
    return presenter;
}

} // namespace

FriendsListView::FriendsListView(const Services& services, QWidget* parent)
    : QWidget(parent),
      m_s(services),
      m_friends(new FirestoreFriendsStore(*services.store, this)),
      m_model(new FriendsListModel({m_friends, &services.share->parts()}, this))
{
    setObjectName(QStringLiteral("friendsList_screen"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    const ScreenTitleHeader header = makeScreenTitleHeader(QStringLiteral("Friends"),
                                                           QStringLiteral("friendsList_title"), this);
    m_title = header.title;
    m_add = identified(new RoundIconButton(32, header.bar), QStringLiteral("friendsList_button_addFriend"));
    m_add->setToolTip(tr("Add Friend"));
    m_add->setCursor(Qt::PointingHandCursor);
    header.row->addWidget(m_add);
    v->addWidget(header.bar);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("friendsList_list"));
    // Tab goes to the rows themselves; the list only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setMaximumWidth(kMaxColumnWidth);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(30, 4, 30, 30);
    column->setSpacing(8);
    auto sectionHeader = [content](const QString& text) {
        QLabel* label = makePlainLabel(text, 13, QFont::DemiBold, content);
        label->setContentsMargins(4, 12, 0, 0);
        return label;
    };
    m_receivedHeader = sectionHeader(tr("Pending Requests"));
    m_receivedBox = rowBox(content);
    m_sentHeader = sectionHeader(tr("Sent Requests"));
    m_sentBox = rowBox(content);
    m_friendsHeader = sectionHeader(QString());
    m_friendsBox = rowBox(content);
    for (QWidget* w : {static_cast<QWidget*>(m_receivedHeader), m_receivedBox, static_cast<QWidget*>(m_sentHeader),
                       m_sentBox, static_cast<QWidget*>(m_friendsHeader), m_friendsBox})
        column->addWidget(w);

    m_empty = new QWidget(content);
    m_empty->setObjectName(QStringLiteral("friendsList_empty"));
    auto* empty = new QVBoxLayout(m_empty);
    empty->setContentsMargins(0, 20, 0, 20);
    empty->setSpacing(8);
    m_emptySymbol = new QLabel(m_empty);
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    m_emptyText = makePlainLabel(tr("No friends yet"), 14, QFont::Normal, m_empty);
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptySymbol);
    empty->addWidget(m_emptyText);
    column->addWidget(m_empty);
    column->addStretch(1);

    scroll->setWidget(content);
    // The screen paints the background under the whole list.
    content->setAutoFillBackground(false);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    v->addWidget(scroll, 1);

    connect(m_friends, &FriendsStore::friendsChanged, this, &FriendsListView::syncFriends);
    connect(m_friends, &FriendsStore::pendingFriendRequestsChanged, this, &FriendsListView::syncReceived);
    connect(m_friends, &FriendsStore::outgoingFriendRequestsChanged, this, &FriendsListView::syncSent);
    connect(m_model, &FriendsListModel::stateChanged, this, &FriendsListView::syncMarkers);
    connect(m_model, &FriendsListModel::addFriendSheetRequested, this, &FriendsListView::presentAddFriend);
    connect(m_model, &FriendsListModel::displayNamePromptRequested, this, &FriendsListView::presentDisplayNamePrompt);
    connect(m_model, &FriendsListModel::removeConfirmationRequested, this, &FriendsListView::confirmRemove);
    connect(m_s.share, &ShareService::shareErrorChanged, this, &FriendsListView::showShareError);
    connect(m_add, &QAbstractButton::clicked, m_model, &FriendsListModel::addFriend);

    syncReceived();
    syncSent();
    syncFriends();
    applyColors();
}

QStringList FriendsListView::sectionHeaders() const
{
    QStringList out;
    for (QLabel* label : {m_receivedHeader, m_sentHeader, m_friendsHeader})
        if (!label->isHidden())
            out << label->text();
    return out;
}

void FriendsListView::syncFriends()
{
    const QList<Friend>& friends = m_friends->friends();
    reconcile(
        m_friendsBox, m_friendRows, friends,
        [this](const Friend& f) {
            auto* row = new FriendshipRow(f, m_friendsBox);
            connect(row, &FriendshipRow::removeClicked, m_model, &FriendsListModel::askToRemove);
            return row;
        },
        [](FriendshipRow* row, const Friend& f) {
            if (!(row->friendRecord() == f))
                row->setFriend(f);
        });
    m_empty->setVisible(friends.isEmpty());
    syncHeaders();
}

void FriendsListView::syncReceived()
{
    reconcile(
        m_receivedBox, m_receivedRows, m_friends->pendingFriendRequests(),
        [this](const FriendRequest& r) {
            auto* row = new ReceivedRequestRow(r, m_receivedBox);
            row->setProcessingId(m_model->processingRequestId());
            connect(row, &ReceivedRequestRow::acceptClicked, m_model, &FriendsListModel::acceptRequest);
            connect(row, &ReceivedRequestRow::declineClicked, m_model, &FriendsListModel::declineRequest);
            return row;
        },
        [](ReceivedRequestRow* row, const FriendRequest& r) { row->setRequest(r); });
    syncHeaders();
}

void FriendsListView::syncSent()
{
    reconcile(
        m_sentBox, m_sentRows, m_friends->outgoingFriendRequests(),
        [this](const FriendRequest& r) {
            auto* row = new SentRequestRow(r, m_sentBox);
            row->setCancellingId(m_model->cancellingRequestId());
            connect(row, &SentRequestRow::cancelClicked, m_model, &FriendsListModel::cancelRequest);
            return row;
        },
        [](SentRequestRow* row, const FriendRequest& r) { row->setRequest(r); });
    syncHeaders();
}

void FriendsListView::syncMarkers()
{
    for (ReceivedRequestRow* row : std::as_const(m_receivedRows))
        row->setProcessingId(m_model->processingRequestId());
    for (SentRequestRow* row : std::as_const(m_sentRows))
        row->setCancellingId(m_model->cancellingRequestId());
}

void FriendsListView::syncHeaders()
{
    const FriendsStore& store = *m_friends;
    m_receivedHeader->setVisible(!store.pendingFriendRequests().isEmpty());
    m_sentHeader->setVisible(!store.outgoingFriendRequests().isEmpty());
    m_friendsHeader->setVisible(!store.friends().isEmpty());
    m_friendsHeader->setText(tr("Friends (%1)").arg(store.friends().size()));
}

void FriendsListView::presentAddFriend()
{
    if (m_addFriendSheet && m_addFriendSheet->isVisible())
        return;
    auto* sheet = new AddFriendView({&m_s.share->parts(), m_s.auth, m_s.sheets, m_s.scheduler}, this);
    m_addFriendSheet = sheet;
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_s.sheets);
    sheets.presentSheet(sheet, this);
}

void FriendsListView::presentDisplayNamePrompt()
{
    // Two quick gated actions ask twice; one prompt serves both (the last
    // action is the one held back).
    if (m_namePrompt && m_namePrompt->isVisible())
        return;
    QPointer<FriendsListModel> model(m_model);
    auto* prompt = new DisplayNamePrompt(
        m_s.share->parts().profile, m_s.auth,
        [model](const QString&) {
            if (model)
                model->displayNameCompleted();
        },
        this);
    m_namePrompt = prompt;
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_s.sheets);
    sheets.presentSheet(prompt, this);
}

void FriendsListView::confirmRemove()
{
    const auto& removing = m_model->removingFriend();
    ConfirmationRequest request;
    request.title = tr("Remove Friend");
    request.message = removing ? FriendsListModel::removeMessage(removing->displayName) : QString();
    request.confirmText = tr("Remove");
    request.confirmIdentifier = QStringLiteral("friendsList_button_removeFriendConfirm");
    request.cancelIdentifier = QStringLiteral("friendsList_button_removeFriendCancel");
    request.parent = window();
    QPointer<FriendsListModel> model(m_model);
    ConfirmationPresenter& confirmations = ConfirmationPresenter::orWindowModal(m_s.confirmations);
    confirmations.confirm(
        request,
        [model] {
            if (model)
                model->confirmRemove();
        },
        [model] {
            if (model)
                model->cancelRemove();
        });
}

void FriendsListView::showShareError()
{
    const auto& sentence = m_s.share->shareError();
    // The add-friend sheet shows its own failures under its field.
    if (!sentence || m_alertShown || (m_addFriendSheet && m_addFriendSheet->isVisible()))
        return;
    m_alertShown = true;
    PromptRequest request;
    request.title = tr("Sharing Error");
    request.message = *sentence;
    request.buttons = {PromptButton{tr("OK"), PromptButton::Role::none, QStringLiteral("friendsList_button_errorOk")}};
    request.parent = window();
    QPointer<FriendsListView> self(this);
    ShareService* share = m_s.share;
    AlertPresenter& alerts = m_s.alerts ? *m_s.alerts : fallbackAlerts();
    alerts.showPrompt(request, [self, share](int, const QString&) {
        share->setShareError(std::nullopt);
        if (self)
            self->m_alertShown = false;
    });
}

void FriendsListView::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), ColorRoles::of(this).flatBackground());
}

bool FriendsListView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

void FriendsListView::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    ColorRoles::setTextColor(m_title, c.accentMark());
    m_add->setLook(QStringLiteral("person.badge.plus"), c.accentMark(), 20, Qt::transparent);
    for (QLabel* label : {m_receivedHeader, m_sentHeader, m_friendsHeader})
        ColorRoles::setTextColor(label, c.secondaryText());
    m_emptySymbol->setPixmap(
        IconProvider::shared().pixmap("person.2.slash", c.secondaryText(), 28, devicePixelRatioF()));
    ColorRoles::setTextColor(m_emptyText, c.quietText());
    update();
}

} // namespace mk
