/*
 * Builds the signed-in shell and turns the navigation model's selection into a screen. A row or
 * banner click sets the selection on the nav model, whose selectionChanged signal runs
 * showSection(); that rests the kept Today model, deletes the old screen and has sectionScreen()
 * make the next from the shared services. Optional services decide whether a section gets its real
 * screen, a reduced one or a placeholder. The toast floats outside the layouts, so it is placed
 * again after resizes, shows and section switches. Colours are read from the theme environment and
 * refreshed when it changes.
 */
#include "ui/shell/MacSidebarRootView.h"

#include "diagnostics/DiagnosticLog.h"
#include "platform/Clock.h"
#include "session/CorvaneAccountSession.h"
#include "sharing/ShareService.h"
#include "ui/calendar/CalendarView.h"
#include "ui/calendar/CompletedHistoryView.h"
#include "ui/calendar/HistoryModel.h"
#include "ui/components/AfterShow.h"
#include "ui/components/FreshLaunchToast.h"
#include "ui/components/IconProvider.h"
#include "ui/components/InteractiveButtonStyle.h"
#include "ui/components/LineLimitedLabel.h"
#include "ui/components/OverlayPlacement.h"
#include "ui/components/PixelFont.h"
#include "ui/components/PushedPages.h"
#include "ui/components/SheetPresenter.h"
#include "ui/navigation/MacNavModel.h"
#include "ui/notes/MacNotesView.h"
#include "ui/projects/KanbanBoardView.h"
#include "ui/projects/ProjectDetailView.h"
#include "ui/projects/ProjectListView.h"
#include "ui/projects/ProjectSettingsSheet.h"
#include "ui/sharing/ActivitySheet.h"
#include "ui/sharing/AddFriendView.h"
#include "ui/sharing/FriendPickerView.h"
#include "ui/sharing/FriendsListView.h"
#include "ui/sharing/ShareManagementView.h"
#include "ui/sharing/SharingStore.h"
#include "ui/sharing/TemplateFriendPickerSheetPresenter.h"
#include "ui/sharing/TemplateShareManagementView.h"
#include "ui/shell/PlaceholderScreen.h"
#include "ui/shell/ShellStore.h"
#include "ui/shell/SidebarModel.h"
#include "ui/shell/SidebarRowButton.h"
#include "ui/stats/StatsView.h"
#include "ui/tasks/AllTasksView.h"
#include "ui/templates/TemplateDetailSheet.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayModel.h"
#include "ui/today/TodayStore.h"
#include "ui/today/TodayView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace mk {

namespace {

// Column painted with a translucent black over the window's bottom colour.
class SidebarColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The alpha is 0.18 * 255 = 45.9, rounded to 46, so the colour painted by the root view below
    // still shows through.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, qRound(0.18 * 255))); }
};

// The gaps between the sidebar's rows: 8 where the column has room, closing
// up to 2 where it is short (a small screen at a large scale), so that every
// row shows before the list needs scrolling.
class RowGapsFit : public QObject {
public:
    static constexpr int kFullGap = 8;
    static constexpr int kTightGap = 2;

    // Parented to the scroll area, so it goes when the area does and needs no owner of its own.
    // The viewport is watched, not the area, because its height is what the rows can really use.
    RowGapsFit(QScrollArea* scroll, QVBoxLayout* rows) : QObject(scroll), m_scroll(scroll), m_rows(rows)
    {
        scroll->viewport()->installEventFilter(this);
    }

protected:
    // The event is passed on to the base class and not swallowed, so the scroll area still handles
    // its own resize.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize && watched == m_scroll->viewport())
            fit();
        return QObject::eventFilter(watched, event);
    }

private:
    void fit()
    {
        // Adds up the height hints of the rows that are not hidden. The trailing stretch has no
        // widget and is skipped, and the layout has no top or bottom margin, so the sum is the
        // full height without gaps.
        int content = 0;
        // Starts at -1 because n rows have n - 1 gaps between them.
        int gaps = -1;
        for (int i = 0; i < m_rows->count(); ++i)
            if (QWidget* w = m_rows->itemAt(i)->widget(); w && !w->isHidden()) {
                content += w->sizeHint().height();
                ++gaps;
            }
        // With no row or a single one there is no gap to set, and the division below would have no
        // valid divisor.
        if (gaps <= 0)
            return;
        // Ten rows of 30 need 300 and have 9 gaps. A viewport of 345 leaves 45, so 5 each; one of
        // 400 gives 100 / 9 = 11, held to 8; one of 290 gives a negative room, raised to 2, and
        // the list scrolls. Integer division rounds down, so gaps between the limits do not
        // overrun the room.
        const int room = m_scroll->viewport()->height() - content;
        const int gap = std::clamp(room / gaps, kTightGap, kFullGap);
        // Setting the spacing invalidates the layout, so an unchanged gap is left alone.
        if (m_rows->spacing() != gap)
            m_rows->setSpacing(gap);
    }

    QScrollArea* m_scroll;
    QVBoxLayout* m_rows;
};

// A push button laid out by its content: as tall as its wrapped text needs
// at the width it gets.
class BannerButton : public QPushButton {
public:
    // A push button has a fixed vertical policy by default, which would hold the banner to its
    // hint's height; Preferred with height-for-width lets a second line of text make it taller.
    explicit BannerButton(QWidget* parent) : QPushButton(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The button has no text of its own, its content being labels in a layout, so the stock hint
    // would not measure them. These four overrides read layout() unchecked: a layout must be set
    // on the button before anything asks for its size.
    QSize sizeHint() const override { return layout()->totalSizeHint(); }
    QSize minimumSizeHint() const override { return layout()->totalMinimumSize(); }
    bool hasHeightForWidth() const override { return layout()->hasHeightForWidth(); }
    int heightForWidth(int width) const override { return layout()->totalHeightForWidth(width); }
};

QWidget* placeholderFor(MacSidebarItem item, QWidget* parent)
{
    return new PlaceholderScreen(title(item), QStringLiteral("placeholder_") + rawValue(item), parent);
}

// What the rows of every screen borrow, with the shell's own services where
// the window left a part empty.
TaskRowServices rowServices(const ShellServices& services)
{
    // Works on a copy, so the shell's own services stay as they were. Parts the window has already
    // set, such as its completion and editor, are carried over untouched; the clock is not filled
    // in here and may still be null.
    TaskRowServices rows = services.rows;
    if (!rows.store)
        rows.store = services.firestore;
    if (!rows.settings)
        rows.settings = services.settings;
    if (!rows.scheduler)
        rows.scheduler = services.scheduler;
    if (!rows.sheets)
        rows.sheets = services.sheets;
    return rows;
}

// What the sharing screens borrow; the pickers' "Add New Friend" opens the
// friends screen's add-friend sheet.
SharingScreenServices sharingServices(const ShellServices& services)
{
    // Needs a non-null firestore, which is dereferenced for the account id. The callers are
    // reached past the backend check in sectionScreen().
    SharingScreenServices s;
    s.store = services.firestore;
    s.share = services.share;
    s.accountUid = FirestoreSharingStore::accountUidOf(*services.firestore);
    // The name is asked for when needed, not copied now, so a later change of it is seen. Without
    // an auth service the function stays empty.
    if (AuthService* auth = services.auth)
        s.displayName = [auth] { return auth->userDisplayName(); };
    s.alerts = services.alerts;
    s.confirmations = services.confirmations;
    s.sheets = services.sheets;
    // The share pointer is dereferenced when the sheet is made, so this must be called with a
    // sharing service present; each place that hands these services out tests for one first.
    s.makeAddFriend = [share = services.share, auth = services.auth,
                       sheets = services.sheets](QWidget* parent) -> QDialog* {
        return new AddFriendView({&share->parts(), auth, sheets, nullptr}, parent);
    };
    return s;
}

// The calendar, history and trash; none for other sections.
QWidget* calendarScreen(MacSidebarItem item, const ShellServices& services, QWidget* parent)
{
    const CompletedHistoryView::Services history{rowServices(services), services.alerts, services.confirmations};
    switch (item) {
    case MacSidebarItem::calendar: return new CalendarView(rowServices(services), services.confirmations, parent);
    case MacSidebarItem::history: return new CompletedHistoryView(history, HistoryModel::kCompleted, parent);
    case MacSidebarItem::trash: return new CompletedHistoryView(history, HistoryModel::kDeleted, parent);
    // Null tells sectionScreen() that the item is not one of these three, and it goes on to its
    // other cases.
    default: return nullptr;
    }
}

QWidget* statsScreen(const ShellServices& services, QWidget* parent)
{
    return new StatsView({services.firestore, services.rows.clock, services.sheets, nullptr}, parent);
}

// The section's screen; until its own screen lands, a placeholder names it.
// Screens over the store need one: without a backend they stay placeholders.
// Today's model is made once into `keptToday` (owned by `keeper`) and
// reopened on every later opening.
QWidget* sectionScreen(MacSidebarItem item, const ShellServices& services, QWidget* parent, TodayModel*& keptToday,
                       QObject* keeper)
{
    // Comes before the backend check, so the settings screen opens even where there is no store to
    // talk to.
    if (item == MacSidebarItem::settings && services.makeSettings)
        return services.makeSettings(parent);
    // All the cases below rely on this test: they dereference the store without checking it again.
    if (!services.firestore || !services.settings)
        return placeholderFor(item, parent);
    if (item == MacSidebarItem::today) {
        TodayView::Services today;
        // The kept model's door serves every later opening.
        today.store = keptToday ? keptToday->sharedStore() : FirestoreTodayStore::over(*services.firestore);
        today.settings = services.settings;
        today.nav = services.nav;
        today.rows = rowServices(services);
        // The services are captured by value here and in the factories further down, because these
        // functions are called after this one has returned, when a reference to its parameter
        // could no longer be relied on.
        today.makeCalendar = [services](QWidget* p) { return calendarScreen(MacSidebarItem::calendar, services, p); };
        today.makeStats = [services](QWidget* p) { return statsScreen(services, p); };
        // On the first opening makeModel() reads the services filled in above, so it must come
        // after them. The new model is written back through the reference parameter, which is how
        // the caller comes to hold it and to take the reopen() branch next time.
        if (keptToday)
            keptToday->reopen();
        else
            keptToday = TodayView::makeModel(today, keeper);
        today.model = keptToday;
        return new TodayView(std::move(today), parent);
    }
    if (item == MacSidebarItem::stats)
        return statsScreen(services, parent);
    if (item == MacSidebarItem::notes)
        return new MacNotesView(rowServices(services), services.confirmations, parent);
    if (item == MacSidebarItem::tasks)
        return new AllTasksView({rowServices(services), services.nav, services.confirmations}, parent);
    if (QWidget* screen = calendarScreen(item, services, parent))
        return screen;
    // Without a sharing service the friends section matches nothing here and ends at the
    // placeholder on the last line.
    if (item == MacSidebarItem::friends && services.share)
        return new FriendsListView({services.firestore, services.share, services.auth, services.sheets, services.alerts,
                                    services.confirmations, services.scheduler},
                                   parent);
    // Projects and templates are one list view in two modes. The factories below are handed to
    // both; the mode picked at the end tells them apart.
    if (item == MacSidebarItem::projects || item == MacSidebarItem::templates) {
        ProjectListView::Services list;
        list.model = {services.firestore, services.share, services.nav, services.settings, nullptr};
        list.rows = rowServices(services);
        list.alerts = services.alerts;
        list.confirmations = services.confirmations;
        list.makeTemplateSheet = [services](std::optional<TaskTemplate> chosen, QWidget* p) -> QDialog* {
            TemplateDetailSheet::Services sheet;
            sheet.editor.store = services.firestore;
            sheet.editor.share = services.share;
            sheet.editor.clock = &Clock::orSystem(services.rows.clock);
            sheet.editor.accountUid = FirestoreSharingStore::accountUidOf(*services.firestore);
            sheet.sheets = services.sheets;
            sheet.confirmations = services.confirmations;
            sheet.alerts = services.alerts;
            sheet.scheduler = services.scheduler;
            // The sheet needs the picker among its services before it exists, so the picker is
            // created without a parent and handed to the sheet once that is built. Without the
            // later setParent() nothing here would delete it. With no sharing service it stays
            // null.
            auto* picker = services.share ? new TemplateFriendPickerSheetPresenter(sharingServices(services)) : nullptr;
            sheet.friendPicker = picker;
            auto* templateSheet = new TemplateDetailSheet(sheet, std::move(chosen), p);
            if (picker)
                picker->setParent(templateSheet);
            return templateSheet;
        };
        // The detail page gets its own factories for the board, the settings sheet and the
        // activity sheet, each with a copy of the services, so it can open them long after the
        // list has made the page.
        list.makeProjectDetail = [services](std::optional<QString> projectId, QString name, QWidget* p) -> QWidget* {
            ProjectDetailView::Services detail;
            detail.rows = rowServices(services);
            detail.nav = services.nav;
            detail.confirmations = services.confirmations;
            detail.makeBoard = [services](const QString& id, QWidget* w) -> QWidget* {
                return new KanbanBoardView({rowServices(services), services.alerts}, id, w);
            };
            detail.makeSettingsSheet = [services](const QString& id, const Project& initial, QWidget* w) -> QDialog* {
                ProjectSettingsSheet::Services sheet;
                sheet.model = {services.firestore, services.share, services.rows.clock,
                               FirestoreSharingStore::accountUidOf(*services.firestore)};
                sheet.confirmations = services.confirmations;
                sheet.alerts = services.alerts;
                sheet.sheets = services.sheets;
                // With no sharing service the function stays empty, as sharingServices() would
                // otherwise build an add-friend factory over a null pointer.
                if (services.share)
                    sheet.openFriendPicker = [services](const QString& pickedId, const QStringList& existing,
                                                        QWidget* window) {
                        // The picker opens over the window passed in by the settings sheet, which
                        // is also made its parent.
                        SheetPresenter& sheets = SheetPresenter::orWindowModal(services.sheets);
                        sheets.presentSheet(new FriendPickerView(sharingServices(services), pickedId, existing, window),
                                            window);
                    };
                return new ProjectSettingsSheet(std::move(sheet), id, initial, w);
            };
            // The activity service is dereferenced inside the factory, so the factory is set just
            // when the service exists.
            if (services.activity)
                detail.makeActivity = [services](const QString& id, QWidget* w) -> QDialog* {
                    return new ActivitySheet(*services.activity, id, services.rows.clock, w);
                };
            return new ProjectDetailView(std::move(detail), std::move(projectId), std::move(name), p);
        };
        // Without a sharing service the list keeps its stand-in sheets.
        if (services.share)
            list.makeShareManagement = [services](ShareManagementDestination d, QWidget* p) -> QDialog* {
                if (d == ShareManagementDestination::projects)
                    return new ShareManagementView(sharingServices(services), p);
                // Destinations other than projects get the template screen.
                return new TemplateShareManagementView(sharingServices(services), p);
            };
        const QString mode = item == MacSidebarItem::projects ? ProjectListModel::kProjects
                                                              : ProjectListModel::kTemplates;
        return new ProjectListView(std::move(list), mode, parent);
    }
    // Reached by sections with no case above and by friends when there is no sharing service.
    return placeholderFor(item, parent);
}

} // namespace

// The store, nav and log services must be non-null: they are dereferenced here for the model. The
// account may be null, and the toast then has no restore flag to read.
MacSidebarRootView::MacSidebarRootView(const ShellServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_model(new SidebarModel(*services.store, *services.nav, *services.log, this))
{
    setObjectName(QStringLiteral("root_sidebar"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Must run before showSection(), updateBanner() and applyColors() below, since it creates the
    // rows, banner and title they work on.
    layout->addWidget(buildColumn());

    auto* divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("mac_sidebar_divider"));
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dp = divider->palette();
    // A tenth of full opacity: 0.10 * 255 = 25.5, rounded to 26.
    dp.setColor(QPalette::Window, QColor(255, 255, 255, qRound(0.10 * 255)));
    divider->setPalette(dp);
    layout->addWidget(divider);

    auto* detailHost = new QWidget(this);
    detailHost->setObjectName(QStringLiteral("mac_sidebar_detail"));
    m_detailLayout = new QVBoxLayout(detailHost);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives the detail area all the width left by the fixed column and the
    // one-pixel divider.
    layout->addWidget(detailHost, 1);

    // Over the whole content, at the bottom centre, 24 px above the edge.
    CorvaneAccountSession* account = m_services.account;
    FreshLaunchToast::RestoreFlag flag;
    if (account) {
        // The closures hold a guarded pointer, so a toast that asks after the session has been
        // destroyed reads false and clears nothing.
        QPointer<CorvaneAccountSession> session(account);
        flag.read = [session] { return session && session->didJustRestore(); };
        flag.clear = [session] {
            if (session)
                session->clearDidJustRestore();
        };
    }
    m_toast = new FreshLaunchToast(std::move(flag), m_services.scheduler, this);
    if (account) {
        // The toast is the connection's context, so the connection ends with it. The change back
        // to false is ignored, and the toast is placed before it is announced so that it does not
        // appear at a stale position.
        connect(account, &CorvaneAccountSession::didJustRestoreChanged, m_toast, [this](bool restored) {
            if (!restored)
                return;
            placeToast();
            m_toast->announceIfRestored();
        });
    }

    connect(m_services.nav, &MacNavModel::selectionChanged, this, &MacSidebarRootView::showSection);
    connect(m_services.store, &ShellStore::pendingFriendRequestsChanged, this, &MacSidebarRootView::updateBanner);
    // The signals report later changes alone, so the present selection and friend requests are
    // applied by hand once. The toast already exists by now, which lets showSection() raise it
    // over the first screen.
    showSection(m_services.nav->selection());
    updateBanner();
    applyColors();
}

// Gives null for an item that has no row, so a caller must check before using it.
SidebarRowButton* MacSidebarRootView::row(MacSidebarItem item) const
{
    const auto it = m_rows.find(item);
    return it == m_rows.end() ? nullptr : it->second;
}

QWidget* MacSidebarRootView::buildColumn()
{
    m_column = new SidebarColumn(this);
    m_column->setObjectName(QStringLiteral("mac_sidebar_column"));
    m_column->setFixedWidth(kColumnWidth);
    auto* col = new QVBoxLayout(m_column);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);

    m_title = new QLabel(QStringLiteral("Marrowick"), m_column);
    m_title->setObjectName(QStringLiteral("mac_sidebar_text_title"));
    m_title->setFont(pixelFont(m_title->font(), 20, QFont::Bold));
    m_title->setContentsMargins(14, 18, 14, 10);
    col->addWidget(m_title);

    auto* scroll = new QScrollArea(m_column);
    scroll->setObjectName(QStringLiteral("mac_sidebar_list"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A short window scrolls the rows, with a bar that says so.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Tab goes to the rows themselves; the list only scrolls them into view.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget(scroll);
    list->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(8, 0, 8, 0);
    rows->setSpacing(8);
    // Rows appear in the order of this list. The map is for finding a button by its item, in row()
    // and when showSection() moves the highlight.
    for (MacSidebarItem item : allSidebarItems()) {
        auto* button = new SidebarRowButton(item, list);
        // A click on the chosen item takes its screen back to its list, as
        // the highlight says that item is where the user is.
        connect(button, &QAbstractButton::clicked, this, [this, item] {
            if (item == m_services.nav->selection() && m_detail)
                popToRootPages(*m_detail);
            else
                m_services.nav->setSelection(item);
        });
        m_rows[item] = button;
        rows->addWidget(button);
    }
    rows->addStretch();
    // Hands over the finished list of rows; from here on, each resize of the viewport sets the
    // spacing anew, and the 8 above is just the starting value.
    new RowGapsFit(scroll, rows);
    scroll->setWidget(list);
    list->setAutoFillBackground(false); // setWidget turned it on; the column shows through
    col->addWidget(scroll, 1);
    col->addSpacing(12);

    m_banner = new BannerButton(m_column);
    m_banner->setObjectName(QStringLiteral("mac_sidebar_friendRequestBanner"));
    m_banner->setCursor(Qt::PointingHandCursor);
    // Set on the banner itself, since BannerButton takes its size from its own layout.
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    bannerRow->setSpacing(8);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerIcon->setPixmap(IconProvider::shared().pixmap(u"person.badge.plus", Qt::white, 14));
    // Mouse events pass through the icon, and likewise the text, to the button below; otherwise a
    // press on them would not count as a click on the banner.
    m_bannerIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    bannerRow->addWidget(m_bannerIcon, 0, Qt::AlignVCenter);
    // Another user's display name: drawn as plain text, two whole lines at
    // most, the rest elided.
    m_bannerText = new LineLimitedLabel(2, m_banner);
    m_bannerText->setObjectName(QStringLiteral("mac_sidebar_friendRequestBanner_text"));
    m_bannerText->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_bannerText->setFont(pixelFont(m_bannerText->font(), 12, QFont::DemiBold));
    QPalette bp = m_bannerText->palette();
    bp.setColor(QPalette::WindowText, Qt::white);
    m_bannerText->setPalette(bp);
    bannerRow->addWidget(m_bannerText, 1);
    // Goes through the nav model like a row click, so the highlight and the screen follow from the
    // same signal.
    connect(m_banner, &QPushButton::clicked, this, [this] { m_services.nav->setSelection(MacSidebarItem::friends); });
    InteractiveButtonStyle::apply(m_banner);
    auto* bannerWrap = new QHBoxLayout;
    bannerWrap->setContentsMargins(8, 8, 8, 8);
    bannerWrap->addWidget(m_banner);
    col->addLayout(bannerWrap);
    return m_column;
}

void MacSidebarRootView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeToast();
}

// The toast belongs to no layout, so its position is worked out here from the current size of this
// widget, at the bottom centre.
void MacSidebarRootView::placeToast()
{
    if (!m_toast)
        return;
    const QSize size = m_toast->sizeHint();
    // The card sits 24 px above the bottom edge; the widget's margin around
    // it holds the shadow.
    const int bottom = height() - 24 + FreshLaunchToast::kShadowRoom;
    // Suppose the shadow margin is 10, this widget is 1000 by 700 and the toast's hint is 320 by
    // 80. The bottom is 700 - 24 + 10 = 686, the top 606 and the left 340; the card inside the
    // margin then ends at 676, which is 24 above the edge.
    const QRect wanted((width() - size.width()) / 2, bottom - size.height(), size.width(), size.height());
    // Screens keep their own controls at the bottom (the input bar): the
    // toast rises above them rather than covering them while it shows.
    m_toast->setGeometry(liftClearOfControls(this, wanted, 12 - FreshLaunchToast::kShadowRoom, m_toast));
    m_toast->raise();
}

void MacSidebarRootView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeToast();
    // Placed once now and again on the next turn of the event loop, when pending layout work has
    // run and the controls to keep clear of have their final positions.
    QTimer::singleShot(0, this, &MacSidebarRootView::placeToast);
    // Spontaneous shows come from the window system, such as a window restored from minimised, and
    // do not start the model's work again. The test is per show, so hiding and showing the view
    // from the program calls appeared() once more.
    if (!event->spontaneous())
        runAfterShow(this, [this] { m_model->appeared(); });
}

// Runs for the first selection and for each change of it. The order matters: the kept model rests
// while its view still exists, the old screen is deleted, and then the new one is built, which for
// Today reopens the same model.
void MacSidebarRootView::showSection(MacSidebarItem item)
{
    for (auto& [rowItem, button] : m_rows)
        button->setSelectedRow(rowItem == item);
    // Each section builds its screen anew. Today's model alone is kept: it
    // rests while another section shows and is reopened as a model made
    // afresh would be, so opening Today over a long list costs by the rows
    // drawn, not by the rows in the list.
    if (m_keptToday)
        m_keptToday->rest();
    delete m_detail;
    // The model pointer is passed by reference and filled on Today's first opening, with this view
    // as keeper, so the model outlives the screens that are deleted on each switch.
    m_detail = sectionScreen(item, m_services, m_detailLayout->parentWidget(), m_keptToday, this);
    m_detailLayout->addWidget(m_detail);
    if (m_toast) {
        // The new screen was added after the toast and would otherwise be stacked above it.
        m_toast->raise();
        // Once the new screen is laid out.
        QTimer::singleShot(0, this, &MacSidebarRootView::placeToast);
    }
}

// No text means no request to show, and the banner is hidden with its old text left in place; the
// text is set again before it matters, whenever there is one.
void MacSidebarRootView::updateBanner()
{
    const auto text = SidebarModel::friendBannerText(m_services.store->pendingFriendRequests());
    m_banner->setVisible(text.has_value());
    if (text)
        m_bannerText->setText(*text);
}

// A theme or mode change arrives as an event of this type. The event still goes to the base class
// afterwards.
bool MacSidebarRootView::event(QEvent* event)
{
    if (event->type() == environmentChangeEventType())
        applyColors();
    return QWidget::event(event);
}

// The title follows the appearance mode, dark on light and white otherwise. The banner follows the
// theme's accent, and its text stays white in both modes.
void MacSidebarRootView::applyColors()
{
    const AppearanceMode mode = environmentAppearanceMode(this);
    const QColor accent = colorFromHex(mk::palette(environmentTheme(this)).accent);
    QPalette tp = m_title->palette();
    tp.setColor(QPalette::WindowText, mode == AppearanceMode::light ? colorFromHex(u"111827") : QColor(Qt::white));
    m_title->setPalette(tp);

    // In a Qt style sheet the :: of a namespaced class is written as --, so mk--LineLimitedLabel
    // matches mk::LineLimitedLabel. Renaming the class or its namespace means changing this string
    // too, as the compiler will not notice.
    m_banner->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 10px; }"
                                           " QLabel, mk--LineLimitedLabel { color: white; background: transparent; }")
                                .arg(accent.name()));
    // The background is not stored but worked out in paintEvent(), so a repaint must be asked for
    // to bring in the new colours.
    update();
}

void MacSidebarRootView::paintEvent(QPaintEvent*)
{
    // Covers the whole widget, including the area under the column, whose translucent black
    // darkens this same colour.
    QPainter(this).fillRect(rect(), SidebarModel::bottomColor(environmentTheme(this), environmentAppearanceMode(this)));
}

} // namespace mk
