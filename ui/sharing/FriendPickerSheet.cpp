/*
 * Builds the base sheet for picking a friend, with two pages in a stack: a message with a button,
 * and a scrolling list of friend rows. The sync method brings the page, the rows and their busy
 * state in line with the friends store and m_addingUserId, so code that changes that state calls
 * it afterwards. A click on a row runs add, which starts the subclass's addMember and waits for it
 * in FriendPickerSteps; finishAdd then closes the sheet or shows the error. Colours are applied
 * separately, at the end of construction and again when the environment changes.
 */
#include "ui/sharing/FriendPickerSheet.h"

#include "ui/components/ColorRoles.h"
#include "ui/components/IconProvider.h"
#include "ui/components/Identifier.h"
#include "ui/components/PlainLabel.h"
#include "ui/components/SheetBar.h"
#include "ui/components/SheetPresenter.h"
#include "ui/components/TabOrder.h"
#include "ui/sharing/FriendRow.h"
#include "ui/sharing/FriendsStore.h"
#include "ui/sharing/KeyedWidgets.h"
#include "ui/sharing/SharingActionButton.h"
#include "ui/sharing/SharingAlerts.h"
#include "ui/sharing/SharingStore.h"
#include "ui/theme/AppTheme.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mk {

// A static coroutine instead of a member, so it holds no bare pointer to the sheet across the
// wait. Its parameters live in the coroutine frame, and the QPointer turns null once the sheet is
// destroyed, which is tested before finishAdd is called.
struct FriendPickerSteps {
    // The add runs to its end even when the sheet has closed meanwhile; a
    // closed sheet shows neither outcome.
    static QCoro::Task<> add(QPointer<FriendPickerSheet> sheet, QCoro::Task<bool> call)
    {
        const bool ok = co_await std::move(call);
        if (sheet)
            sheet->finishAdd(ok);
    }
};

// The steps depend on each other: the stores must exist before sync reads the friends, and the bar
// and both pages before sync sets the tab order through them.
FriendPickerSheet::FriendPickerSheet(SharingScreenServices services, QSet<QString> existingMemberIds, Texts texts,
                                     QWidget* parent)
    : QDialog(parent),
      m_services(std::move(services)),
      m_existing(std::move(existingMemberIds)),
      m_texts(std::move(texts))
{
    // Both stores are children of the sheet and are deleted with it. The store and share pointers
    // in the services are dereferenced here, so neither may be null.
    m_friends = new FirestoreFriendsStore(*m_services.store, this);
    m_sharing = new FirestoreSharingStore(m_services.store, *m_services.share, this);
    setWindowTitle(QStringLiteral("Add User"));
    setMinimumSize(480, 440);
    setMaximumSize(640, 640);
    resize(480, 580);
    applySheetPalette(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new SheetBar(QStringLiteral("Add User"), QStringLiteral("Cancel"),
                         m_texts.identifierPrefix + QStringLiteral("cancel"), QString(), QString(), this);
    if (m_bar->primaryButton())
        m_bar->primaryButton()->hide();
    // Cancel closes even while an add runs; the add carries on.
    connect(m_bar->cancelButton(), &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    column->addWidget(m_bar);
    m_stack = new QStackedWidget(this);
    // The order of these two calls fixes the page numbers: 0 is the empty state and 1 the list.
    // sync and showsEmptyState rely on them.
    m_stack->addWidget(buildEmptyState());
    m_stack->addWidget(buildList());
    column->addWidget(m_stack, 1);

    connect(m_friends, &FriendsStore::friendsChanged, this, &FriendPickerSheet::sync);
    // The signal only reports later changes, so the friends the store already holds are shown by
    // this first call.
    sync();
    // During construction this virtual call reaches this class's own version, not a subclass's
    // override. addLeadingSection calls it again, which then colours a section added later.
    applyColors();
}

FriendPickerSheet::~FriendPickerSheet() = default;

// The page is built without its sentence, icon and button title: sync sets the sentence, and
// applyColors the other two, since they depend on the theme.
QWidget* FriendPickerSheet::buildEmptyState()
{
    auto* page = new QWidget(this);
    auto* v = new QVBoxLayout(page);
    v->setSpacing(16);
    v->addStretch(1);
    m_emptyIcon = new QLabel(page);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    v->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyMessage = makePlainLabel(QString(), 16, QFont::Medium, page);
    v->addWidget(m_emptyMessage, 0, Qt::AlignHCenter);
    m_emptyButton = identified(new SharingActionButton(page),
                               m_texts.identifierPrefix + QStringLiteral("addNewFriendEmpty"));
    m_emptyButton->setPadding({24, 12, 24, 12});
    m_emptyButton->setTitleFont(16, QFont::DemiBold);
    connect(m_emptyButton, &QAbstractButton::clicked, this, &FriendPickerSheet::showAddFriend);
    v->addWidget(m_emptyButton, 0, Qt::AlignHCenter);
    v->addStretch(1);
    return page;
}

// Each header is also kept in m_headers, because applyColors finds the labels to recolour there.
QLabel* FriendPickerSheet::sectionHeader(const QString& text, QWidget* parent)
{
    auto* header = makePlainLabel(text, 12, QFont::DemiBold, parent);
    header->setContentsMargins(12, 8, 12, 2);
    m_headers.append(header);
    return header;
}

// The layout holds, from the top, the "Friends" header, the rows' holder, a gap, the add button
// and a stretch. addLeadingSection inserts above all of these and counts on nothing else being
// placed before the header.
QWidget* FriendPickerSheet::buildList()
{
    auto* scroll = new QScrollArea(this);
    // Tab goes to the list's controls; the frame only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout(content);
    m_listLayout->setContentsMargins(8, 8, 8, 16);
    m_listLayout->setSpacing(4);
    m_listLayout->addWidget(sectionHeader(QStringLiteral("Friends"), content));
    // The rows get a holder with a layout of its own, so that matching them to the friends never
    // disturbs the header, the gap or the button around them.
    m_rowsHolder = new QWidget(content);
    auto* rows = new QVBoxLayout(m_rowsHolder);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    m_listLayout->addWidget(m_rowsHolder);
    m_listLayout->addSpacing(12);
    m_listButton = identified(new QPushButton(QStringLiteral("Add New Friend"), content),
                              m_texts.identifierPrefix + QStringLiteral("addNewFriend"));
    m_listButton->setFlat(true);
    // Push buttons in a QDialog are auto-default, so without this Enter could trigger the button
    // while the focus is elsewhere in the sheet.
    m_listButton->setAutoDefault(false);
    m_listButton->setCursor(Qt::PointingHandCursor);
    m_listButton->setStyleSheet(QStringLiteral("QPushButton{border:none;text-align:left;padding:6px 12px;}"));
    connect(m_listButton, &QPushButton::clicked, this, &FriendPickerSheet::showAddFriend);
    m_listLayout->addWidget(m_listButton);
    m_listLayout->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Puts a section below the earlier leading ones and above "Friends", then redoes the tab order and
// the colours, since both must take in the new widgets.
void FriendPickerSheet::addLeadingSection(const QString& header, QWidget* content)
{
    QWidget* list = m_rowsHolder->parentWidget();
    content->setParent(list);
    // Each section takes three layout items: header, content and gap. With one section present,
    // the second gets at = 3, so its header goes to 3, its content to 4 and its gap to 5, and the
    // "Friends" header moves to 6.
    const int at = int(m_leadingSections.size()) * 3;
    m_listLayout->insertWidget(at, sectionHeader(header, list));
    m_listLayout->insertWidget(at + 1, content);
    m_listLayout->insertSpacing(at + 2, 12);
    m_leadingSections.append(content);
    orderTabStops();
    applyColors();
}

// Members are matched by userId, not by the id that keys the rows. The set of members is fixed at
// construction, so only the store's friends can change the result.
QList<Friend> FriendPickerSheet::availableFriends() const
{
    QList<Friend> friends;
    for (const Friend& f : m_friends->friends())
        if (!m_existing.contains(f.userId))
            friends.append(f);
    return friends;
}

QList<FriendRow*> FriendPickerSheet::rows() const
{
    QList<FriendRow*> rows;
    for (const auto& [id, row] : m_rows)
        rows.append(row);
    return rows;
}

bool FriendPickerSheet::showsEmptyState() const
{
    return m_stack->currentIndex() == 0;
}

// Can be called at any time after construction, as it derives everything from the current state.
void FriendPickerSheet::sync()
{
    const QList<Friend> available = availableFriends();
    // The page depends on the filtered list, the sentence on the full one. With three friends who
    // are all members, the filtered list is empty and page 0 shows, but the full list is not, so
    // the text is everyoneAdded and not "No friends yet".
    m_stack->setCurrentIndex(available.isEmpty() ? 0 : 1);
    m_emptyMessage->setText(m_friends->friends().isEmpty() ? QStringLiteral("No friends yet") : m_texts.everyoneAdded);

    syncKeyedWidgets<FriendRow, Friend>(
        m_rows, static_cast<QVBoxLayout*>(m_rowsHolder->layout()), available, [](const Friend& f) { return f.id; },
        [this](const Friend& f) {
            auto* row = identified(new FriendRow(f, m_rowsHolder),
                                   m_texts.identifierPrefix + QStringLiteral("addMember_") + f.id);
            // The click reads the record from the row instead of capturing f, because a kept row
            // may have been given a newer record by setFriend since it was made.
            connect(row, &QAbstractButton::clicked, this, [this, row] { add(row->friendRecord()); });
            return row;
        },
        [](FriendRow* row, const Friend& f) {
            if (!(row->friendRecord() == f))
                row->setFriend(f);
        });
    // Runs after the matching so that new and kept rows alike get the state. While an add runs
    // every row is disabled, and only the one with the matching userId shows progress; with no add
    // running, the empty optional equals no id.
    for (const auto& [id, row] : m_rows) {
        row->setAdding(m_addingUserId == row->friendRecord().userId);
        row->setEnabled(!m_addingUserId);
    }
    orderTabStops();
}

void FriendPickerSheet::orderTabStops()
{
    // Sections and rows are made after the rest of the sheet, and rows are
    // kept and moved as the friends change; the keyboard meets them as the
    // list reads: the sections above, the friends top down, then the button
    // that adds one.
    QList<QWidget*> blocks = m_leadingSections;
    // The layout is walked instead of m_rows because its order is the one on screen.
    QLayout* rows = m_rowsHolder->layout();
    for (int i = 0; i < rows->count(); ++i)
        if (QWidget* row = rows->itemAt(i)->widget())
            blocks.append(row);
    blocks.append(m_listButton);
    chainBlocksInTabOrder(m_bar->cancelButton(), blocks);
}

// Starts one add; a call during a running add is dropped.
void FriendPickerSheet::add(const Friend& f)
{
    if (m_addingUserId)
        return;
    // The marker is set before the task starts, because a QCoro task runs at once up to its first
    // wait and may even finish there. Set afterwards, it would undo the reset in finishAdd and
    // leave the rows disabled.
    m_addingUserId = f.userId;
    m_addError.reset();
    sync();
    (void)FriendPickerSteps::add(this, addMember(f));
}

// Ends the add that m_addingUserId marks. Success closes the sheet without another sync; failure
// enables the rows again before the alert appears, so the user can retry.
void FriendPickerSheet::finishAdd(bool ok)
{
    if (ok) {
        m_addingUserId.reset();
        done(QDialog::Accepted);
        return;
    }
    const std::optional<QString>& sentence = m_sharing->shareError();
    // The sentence is copied, so the alert's text no longer depends on the store's own error,
    // which is only referred to here.
    m_addError = sentence ? *sentence : m_texts.addFailed;
    m_addingUserId.reset();
    sync();
    showError();
}

// m_addError stays set until the alert's callback clears it, or until the next add does.
void FriendPickerSheet::showError()
{
    if (!m_addError)
        return;
    showSharingError(m_services.alerts, this, QStringLiteral("Error"), *m_addError,
                     m_texts.identifierPrefix + QStringLiteral("errorOk"), &m_errorShown,
                     [this] { m_addError.reset(); });
}

// Does nothing when no factory was given or it returns null. The sheet's result is not read here:
// a new friend appears in the list only through friendsChanged.
void FriendPickerSheet::showAddFriend()
{
    if (!m_services.makeAddFriend)
        return;
    QDialog* sheet = m_services.makeAddFriend(this);
    if (!sheet)
        return;
    SheetPresenter& sheets = SheetPresenter::orWindowModal(m_services.sheets);
    sheets.presentSheet(sheet, this);
}

// QDialog sends both Escape and a window close through reject, so this one guard covers them. The
// Cancel button calls done directly and thereby passes it by.
void FriendPickerSheet::reject()
{
    if (m_addingUserId)
        return;
    QDialog::reject();
}

bool FriendPickerSheet::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType()) {
        applySheetPalette(this);
        applyColors();
    }
    return QDialog::event(event);
}

// Pixmaps and icons are drawn in a fixed colour, so they have to be made anew for each theme;
// changing the palette alone would leave them in the old one.
void FriendPickerSheet::applyColors()
{
    const ColorRoles c = ColorRoles::of(this);
    const qreal dpr = devicePixelRatioF();
    m_emptyIcon->setPixmap(IconProvider::shared().pixmap(u"person.2.slash", c.secondaryText(), 40, dpr));
    ColorRoles::setTextColor(m_emptyMessage, c.quietText());
    // The button's title and icon lie on the accent fill, so their colour is derived from the
    // accent instead of taken from the text roles.
    const QColor onAccent = colorFromHex(preferredForegroundHex(mk::palette(c.theme()).accent));
    m_emptyButton->setLook(QStringLiteral("person.badge.plus"), 16, QStringLiteral("Add New Friend"), onAccent, false);
    m_emptyButton->setFill(c.accent(), 10);
    ColorRoles::setTextColor(m_listButton, c.accentMark());
    m_listButton->setIcon(IconProvider::shared().icon(u"person.badge.plus", c.accentMark(), 16));
    for (QLabel* header : m_headers)
        ColorRoles::setTextColor(header, c.secondaryText());
    for (const auto& [id, row] : m_rows)
        row->applyColors();
}

} // namespace mk
