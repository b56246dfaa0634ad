#pragma once

#include "ui/components/TaskRowServices.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace mk {

class Clock;
class FirestoreInputBarStore;
class TodayStore;
class MacNavModel;
class SearchView;
class Settings;
class TaskInputBar;
class TaskListView;
class TodayExplainerSheet;
class TodayFilterBar;
class TodayModel;
class TodayTitleToggle;
class UndoToast;

// The landing screen of the main window: the Today/Inbox titles and date
// over the optional filter strip, the scrolling column of task rows, the
// footer with the undo banner or the history link, and the quick-add bar.
// Its toolbar (trailing end of the header) holds the streak, the filter
// switch, the calendar and search. Screens it pushes (calendar, statistics)
// stand on its own navigation stack with a back control.
class TodayView : public QWidget {
    Q_OBJECT
public:
    struct Services {
        std::shared_ptr<TodayStore> store; // required (the shell's, see TodayStore)
        Settings* settings = nullptr; // required
        MacNavModel* nav = nullptr;
        TaskRowServices rows; // rows, sheets, editor, time
        // The screens the toolbar pushes; a plain placeholder when empty.
        std::function<QWidget*(QWidget* parent)> makeCalendar;
        std::function<QWidget*(QWidget* parent)> makeStats;
        // Draws the zero screens' message index; random when empty.
        std::function<int()> random;
        // A model kept across openings by whoever keeps the screen's place
        // (reopened, see TodayModel::reopen()); the screen makes its own
        // when null.
        TodayModel* model = nullptr;
    };
    // The model a screen over `services` makes, for a keeper to hold.
    static TodayModel* makeModel(const Services& services, QObject* parent);

    // The explainer panel's size, within the list it lies over.
    static constexpr int kExplainerWidth = 460;
    static constexpr int kExplainerHeight = 440;

    explicit TodayView(Services services, QWidget* parent = nullptr);
    ~TodayView() override;

    TodayModel& model() const { return *m_model; }
    TaskListView* list() const { return m_list; }
    TodayTitleToggle* titleToggle() const { return m_toggle; }
    TodayFilterBar* filterBar() const { return m_filterBar; }
    QToolButton* streakButton() const { return m_streak; }
    QToolButton* filterButton() const { return m_filterButton; }
    QToolButton* calendarButton() const { return m_calendarButton; }
    QToolButton* searchButton() const { return m_searchButton; }
    QLabel* dateLabel() const { return m_date; }
    UndoToast* undoBanner() const { return m_undo; }
    QPushButton* historyButton() const { return m_history; }
    TaskInputBar* inputBar() const { return m_inputBar; }
    // The open sheets, if any.
    SearchView* searchSheet() const;
    TodayExplainerSheet* explainerSheet() const;
    // The navigation stack: the Today screen first, pushed screens after it.
    QStackedWidget* stack() const { return m_stack; }

    void openSearch();
    void push(QWidget* screen, const QString& title);
    void pop();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildHeader(QWidget* parent);
    QToolButton* toolbarButton(const QString& symbol, const QString& tip, QWidget* parent);
    void applyColors();
    void refreshToolbar();
    void refreshFooter();
    void refreshList();
    // The list's entry for one of the model's, and for the key the list
    // asks for (standing at `index` when the list took the keys).
    struct TaskListEntry listEntryOf(const struct TodayEntry& e) const;
    struct TaskListEntry listEntryAt(qsizetype index, const QString& key) const;
    // Touches only the rows the model's change names, where it can.
    bool patchList(const struct TodayEntriesDiff& diff);
    void presentExplainer();
    void placeExplainer();
    QWidget* makePiece(const struct TaskListEntry& entry, QWidget* parent);
    // The room after the last row: its usual space, and as much again as the
    // input bar's rows reach over the list while the user types.
    void keepEndRoom(int overhang);

    Services m_services;
    TodayModel* m_model;
    FirestoreInputBarStore* m_inputStore;
    QStackedWidget* m_stack;
    QWidget* m_root;
    TodayTitleToggle* m_toggle = nullptr;
    QLabel* m_date = nullptr;
    // What the toolbar and the date line last drew: the same again is left
    // alone, so a list change neither restyles nor redraws them.
    QString m_toolbarFace;
    QToolButton* m_streak = nullptr;
    QToolButton* m_filterButton = nullptr;
    QToolButton* m_calendarButton = nullptr;
    QToolButton* m_searchButton = nullptr;
    QScrollArea* m_filterArea = nullptr;
    TodayFilterBar* m_filterBar = nullptr;
    TaskListView* m_list = nullptr;
    QWidget* m_footer = nullptr;
    UndoToast* m_undo = nullptr;
    QPushButton* m_history = nullptr;
    TaskInputBar* m_inputBar = nullptr;
    static constexpr int kEndSpacer = 60;
    int m_endRoom = kEndSpacer;
    QPointer<SearchView> m_search;
    QPointer<TodayExplainerSheet> m_explainer;
    bool m_appeared = false;
};

} // namespace mk
