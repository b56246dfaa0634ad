/*
 * Drives a shown TaskListView through whole new lists, patches, scrolling, clicks and resizing,
 * and checks what it keeps. Most tests hold a plain list of entries beside the view, edit both
 * alike, and then compare entries, diffs, live widgets and entry rectangles. The rectangles are in
 * content coordinates and must follow each other from 0 to contentHeight without a gap. Time comes
 * from a manual scheduler, so a delayed completion fires only when a test advances it. The last
 * two tests stand apart from the fixture: one compares pixels after resizing, the other checks the
 * diff functions without a view.
 */
#include "support/ComponentFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskCheckbox.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"
#include "ui/components/TaskTitleText.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QAccessible>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {
namespace {

// The same number and title give the same task, which lets a test drop a row and later rebuild an
// equal one from its number alone. An empty title is replaced by a numbered one.
MKTask task(int i, const QString& title = QString())
{
    MKTask t;
    t.id = QStringLiteral("t%1").arg(i);
    t.title = title.isEmpty() ? QStringLiteral("Task number %1").arg(i) : title;
    return t;
}

// Ids run from t0 upwards, so index and id agree until a test edits the list. Each row has its
// project indicator on, and a count of 0 gives the empty list.
QList<TaskListEntry> rows(int count)
{
    QList<TaskListEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(TaskListEntry::row(task(i), true));
    return entries;
}

class TaskListViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The services have to be filled in before the view is constructed from them.
        services.completion = &completion;
        services.scheduler = &time;
        view = std::make_unique<TaskListView>(services);
        view->resize(600, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // The row at `at` completed: it leaves the list, by a patch.
    void completeAt(QList<TaskListEntry>& shown, QStringList& gone, int at)
    {
        // The test's own list is edited first and the view is then told only the key that left, so
        // comparing the two afterwards shows whether the patch did the same as the edit.
        gone.append(shown.takeAt(at).key);
        view->patchEntries({gone.last()}, {}, false);
    }
    // The first row completed earlier reopened at `at`, by a patch.
    void reopenAt(QList<TaskListEntry>& shown, QStringList& gone, int at)
    {
        // Dropping the leading "t" gives the number back, so "t37" becomes task(37), equal to the
        // row that left. Keys come back oldest first, and `gone` must not be empty. The position
        // counts in the list as it stands after the insertion.
        const TaskListEntry back = TaskListEntry::row(task(gone.takeFirst().mid(1).toInt()), true);
        shown.insert(at, back);
        view->patchEntries({}, {{at, back}}, false);
    }

    // The order of these fields matters: completion is built with the address of the scheduler,
    // and the view, declared last, is destroyed first, while the completion and scheduler that its
    // services point at still exist.
    ManualScheduler time;
    DeferredCompletion completion{&time};
    TaskRowServices services;
    std::unique_ptr<TaskListView> view;
};

// The list is a Tab stop of its own: a reader hears it as the list of tasks
// it is, between the field before it and its first row.
TEST_F(TaskListViewTest, AReaderHearsTheListAsANamedList)
{
    view->setEntries(rows(3));
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), QStringLiteral("Tasks"));
}

TEST_F(TaskListViewTest, ReconcilingKeepsTheWidgetsOfUnchangedEntries)
{
    view->setEntries(rows(5));
    QList<TaskRow*> before;
    for (int i = 0; i < 5; ++i)
        before.append(view->rowFor(QStringLiteral("t%1").arg(i)));
    ASSERT_FALSE(before.contains(nullptr));

    QList<TaskListEntry> next = rows(5);
    // The rename comes before the prepend, while index 2 is still t2. Prepending t99 then shifts
    // the rest by one (t99, t0, t1, t2, t3, t4), which is why removing index 4 takes out t3.
    next[2].task.title = QStringLiteral("Renamed");
    next.prepend(TaskListEntry::row(task(99), false));
    next.removeAt(4); // t3
    view->setEntries(next);

    EXPECT_EQ(view->lastDiff().changed, QSet<QString>{"t2"});
    EXPECT_EQ(view->lastDiff().inserted, QSet<QString>{"t99"});
    EXPECT_EQ(view->lastDiff().removed, QSet<QString>{"t3"});
    // Row 3 is left out because its entry is gone. The renamed t2 is among those that must keep
    // their widget: a changed entry updates its row in place.
    for (int i : {0, 1, 2, 4})
        EXPECT_EQ(view->rowFor(QStringLiteral("t%1").arg(i)), before[i]) << "row " << i;
    EXPECT_EQ(view->rowFor("t2")->titleText()->displayText(), QStringLiteral("Renamed"));
    EXPECT_EQ(view->rowFor("t3"), nullptr);
    EXPECT_FALSE(view->rowFor("t99")->showProjectIndicator());
    // Rows lie in entry order.
    EXPECT_LT(view->rowFor("t99")->y(), view->rowFor("t0")->y());
    EXPECT_LT(view->rowFor("t2")->y(), view->rowFor("t4")->y());

    // A patch in place touches only the row it names.
    MKTask longer = task(
        4, QStringLiteral("A much longer title that needs two lines once the row is narrow enough to wrap it"));
    longer.dueDate = Timestamp::fromMillis(1'700'000'000'000); // a meta line under two title lines
    view->resize(360, 700);
    // The narrower width has to reach the row before its rectangle is noted. Otherwise the growth
    // checked below could come from the resize and not from the longer title.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->rowFor("t4") && view->rowFor("t4")->width() < 360; }, 2000));
    const int belowBefore = view->entryRect("t4").bottom();
    // The second entry has a key the list does not hold. It must be passed over, neither reported
    // as changed nor added, so the list stays at five entries.
    view->replaceEntries({TaskListEntry::row(longer, true), TaskListEntry::row(task(12345), true)});
    EXPECT_EQ(view->lastDiff().changed, QSet<QString>{"t4"});
    EXPECT_EQ(view->rowFor("t4"), before[4]);
    EXPECT_EQ(view->rowFor("t4")->task().title, longer.title);
    EXPECT_EQ(view->entries().size(), 5);
    EXPECT_GT(view->entryRect("t4").bottom(), belowBefore) << "the taller row pushes the end down";
    // An entry's rectangle is taller than its row widget by one inset above and one below.
    EXPECT_EQ(view->rowFor("t4")->height() + 2 * TaskListView::kRowInsetV, view->entryRect("t4").height());
}

// A host that knows what changed patches the list: the same entries, the
// same change and the same rows on screen as a list given the whole new
// list, while the rows it does not name keep their widgets.
TEST_F(TaskListViewTest, APatchLeavesWhatTheWholeNewListWould)
{
    QList<TaskListEntry> shown = rows(40);
    view->setEntries(shown);
    // A fixed seed gives the same edits on every run, so the round named in a failure can be
    // repeated.
    QRandomGenerator random(35);
    // New ids start at t1001, well clear of t0 to t39, so an inserted entry can't share a key with
    // one already there.
    int fresh = 1000;
    for (int round = 0; round < 40; ++round) {
        QList<TaskListEntry> next = shown;
        QStringList removed;
        QSet<QString> touched;
        // Up to two entries leave in a round, and none once only five are left, so the random
        // picks below always have entries to choose from.
        for (int n = int(random.bounded(3)); n > 0 && next.size() > 5; --n) {
            const qsizetype at = random.bounded(next.size());
            if (touched.contains(next[at].key))
                continue;
            removed.append(next[at].key);
            next.removeAt(at);
        }
        // Changed in place, moved with a change, or new.
        QList<TaskListEntry> placedEntries;
        // One to three turns, each of one kind: 0 changes an entry in place, 1 changes it and puts
        // it back at a random position, 2 inserts a new one. A turn that picks an entry already
        // touched is spent without effect, so no key is placed twice.
        for (int n = 1 + int(random.bounded(3)); n > 0; --n) {
            const int kind = int(random.bounded(3));
            if (kind == 2) {
                placedEntries.append(TaskListEntry::row(task(++fresh), true));
                touched.insert(placedEntries.last().key);
                next.insert(random.bounded(next.size() + 1), placedEntries.last());
                continue;
            }
            const qsizetype at = random.bounded(next.size());
            if (touched.contains(next[at].key))
                continue;
            TaskListEntry changed = next[at];
            changed.task.title = QStringLiteral("Renamed in round %1").arg(round);
            touched.insert(changed.key);
            next.removeAt(at);
            // The entry is already out of the list here, so inserting at `at` puts it back where
            // it was, while the other kind may land anywhere, the very end included.
            next.insert(kind == 0 ? at : random.bounded(next.size() + 1), changed);
            placedEntries.append(changed);
        }
        // Positions are looked up only after every edit, because a later insertion or removal
        // shifts the entries placed earlier. They are then sorted, so the patch receives final
        // indexes in ascending order.
        QList<std::pair<int, TaskListEntry>> placed;
        for (const TaskListEntry& e : placedEntries)
            for (qsizetype i = 0; i < next.size(); ++i)
                if (next[i].key == e.key)
                    placed.append({int(i), e});
        std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

        QHash<QString, TaskRow*> before;
        for (const TaskListEntry& e : shown)
            if (TaskRow* row = view->rowFor(e.key))
                before.insert(e.key, row);
        // The whole-list diff serves twice: it supplies the moved flag a patching host has to
        // pass, and it is the yardstick for the diff the view reports afterwards.
        const TaskListDiff expected = TaskListDiff::between(shown, next);
        view->patchEntries(removed, placed, expected.moved);

        const std::string where = "round " + std::to_string(round);
        ASSERT_TRUE(view->entries() == next) << where;
        EXPECT_EQ(view->lastDiff().inserted, expected.inserted) << where;
        EXPECT_EQ(view->lastDiff().removed, expected.removed) << where;
        EXPECT_EQ(view->lastDiff().changed, expected.changed) << where;
        for (qsizetype i = 0; i < next.size(); ++i) {
            const QString& key = next[i].key;
            const QRect rect = view->entryRect(key);
            ASSERT_FALSE(rect.isNull()) << where << " " << key.toStdString();
            if (i > 0) {
                // QRect::bottom() is the last pixel inside the rectangle, so touching entries
                // differ by one: a rectangle with top 0 and height 50 has bottom 49, and the next
                // starts at 50.
                ASSERT_EQ(rect.top(), view->entryRect(next[i - 1].key).bottom() + 1) << where;
            }
            // Entries out of range have no row widget, so only live ones are compared. A row live
            // both before and after the patch must be the same widget, even if its entry was
            // renamed or moved.
            if (TaskRow* row = view->rowFor(key)) {
                EXPECT_EQ(row->task().title, next[i].task.title) << where;
                if (before.contains(key)) {
                    EXPECT_EQ(row, before.value(key)) << where << ": " << key.toStdString() << " kept its row";
                }
            }
        }
        for (const QString& key : removed)
            EXPECT_EQ(view->rowFor(key), nullptr) << where;
        shown = next;
    }
}

// Completing and reopening rows one at a time, far more often than a list
// is ever rebuilt: each key still finds its own entry, in a long list where
// most entries moved since they were last looked up, and a row that left
// finds none.
TEST_F(TaskListViewTest, KeysFindTheirEntriesAfterManySmallPatches)
{
    QList<TaskListEntry> shown = rows(400);
    view->setEntries(shown);
    QStringList gone;
    for (int round = 0; round < 120; ++round) {
        // Rounds 2, 5, 8 and so on reopen a row and the others complete one. Over 120 rounds that
        // makes 80 completions and 40 reopenings, leaving 360 entries shown and 40 keys gone.
        const bool reopen = round % 3 == 2 && !gone.isEmpty();
        if (reopen)
            reopenAt(shown, gone, int(shown.size()) - 1 - round % 5); // near the end, where a reopened task sorts
        else
            completeAt(shown, gone, int((round * 37) % shown.size()));
        ASSERT_TRUE(view->entries() == shown) << "round " << round;
    }
    // Walking the entries from 0 and taking each bottom as the next top checks the key look-up and
    // the offsets together: a key that found another entry's rectangle would break the chain.
    int top = 0;
    for (const TaskListEntry& entry : shown) {
        const QRect rect = view->entryRect(entry.key);
        ASSERT_EQ(rect.top(), top) << entry.key.toStdString();
        top = rect.bottom() + 1;
    }
    EXPECT_EQ(top, view->contentHeight());
    for (const QString& key : gone)
        EXPECT_TRUE(view->entryRect(key).isNull()) << key.toStdString();
}

// Rows completed and reopened one at a time in a long list: every key
// finds its entry, and the list hashes its keys again only after some
// hundreds of edits, not every few dozen (each time a spike of a whole
// pass over the list).
TEST_F(TaskListViewTest, RowByRowPatchesRarelyHashEveryKeyAgain)
{
    struct Case {
        int entries;
        int rounds;
        quint64 builds; // of the index, after the first look-up
    };
    // The first two cases allow no rebuild in 60 or 200 edits of a long list. The third makes 700
    // edits on 800 entries and expects exactly one, so both too many rebuilds and none at all
    // would fail.
    for (const Case c : {Case{3000, 60, 0}, Case{3000, 200, 0}, Case{800, 700, 1}}) {
        SCOPED_TRACE(testing::Message() << c.entries << " entries, " << c.rounds << " rounds");
        QList<TaskListEntry> shown = rows(c.entries);
        view->setEntries(shown);
        // A look-up far from both ends builds the index.
        (void)view->entryRect(shown[shown.size() / 2].key);
        // Read after the look-up above, so the first build of the index is not counted against the
        // patches.
        const quint64 before = view->keyIndexBuilds();
        QStringList gone;
        for (int round = 0; round < c.rounds; ++round) {
            // Even rounds complete a row and odd rounds reopen it, so there is exactly one key to
            // take back each time. With 3000 entries, round 0 removes t0 from index 0 and round 1
            // puts it back at index 53.
            if (round % 2 == 1)
                reopenAt(shown, gone, int((round * 53) % (shown.size() + 1)));
            else
                completeAt(shown, gone, int((round * 37) % shown.size()));
            // One look-up between patches, at a place that shifts from round to round, makes the
            // view answer by key while the edits are still piling up, and not only once they are
            // over.
            const QString probe = shown[(round * 101) % shown.size()].key;
            ASSERT_FALSE(view->entryRect(probe).isNull()) << "round " << round;
        }
        ASSERT_TRUE(view->entries() == shown);
        int top = 0;
        for (const TaskListEntry& entry : shown) {
            const QRect rect = view->entryRect(entry.key);
            ASSERT_EQ(rect.top(), top) << entry.key.toStdString();
            top = rect.bottom() + 1;
        }
        EXPECT_EQ(view->keyIndexBuilds() - before, c.builds);
    }
}

// A list just filled with thousands of entries and then patched near its
// top or at its end (the rows in sight, the space after the last row) finds
// them without hashing every key; one far from both ends builds the index.
TEST_F(TaskListViewTest, ANewListPatchedNearEitherEndHashesNoKeys)
{
    for (const int count : {300, 6000}) {
        SCOPED_TRACE(testing::Message() << count << " entries");
        QList<TaskListEntry> shown = rows(count);
        // The spacer gives the list a last entry that is not a row. It sits at index `count`,
        // after all tasks, so the rows still have equal index and id.
        shown.append(TaskListEntry::spacer(QStringLiteral("spacer:end"), 40));
        view->setEntries(shown);
        // Read straight after the list is filled and before any key is looked up, so an index
        // built by the fill itself would not count, but one built by the next two patches would.
        const quint64 before = view->keyIndexBuilds();
        view->replaceEntries({TaskListEntry::spacer(QStringLiteral("spacer:end"), 90)});
        MKTask renamed = task(3, QStringLiteral("Renamed near the top"));
        view->replaceEntries({TaskListEntry::row(renamed, true)});
        EXPECT_EQ(view->keyIndexBuilds(), before);
        EXPECT_EQ(view->entryRect(QStringLiteral("spacer:end")).height(), 90);
        EXPECT_EQ(view->contentHeight(), view->entryRect(QStringLiteral("spacer:end")).bottom() + 1);
        ASSERT_NE(view->rowFor(renamed.id), nullptr);
        EXPECT_EQ(view->rowFor(renamed.id)->task().title, renamed.title);

        // Index and id agree here, so task(count / 2) carries the key found at that index: t150 in
        // the short list, t3000 in the long one. Neither is near an end, and this patch accounts
        // for the single build expected below.
        const QString middle = shown[count / 2].key;
        view->replaceEntries({TaskListEntry::row(task(count / 2, QStringLiteral("Renamed in the middle")), true)});
        EXPECT_EQ(view->entryAt(count / 2).task.title, QStringLiteral("Renamed in the middle")) << middle.toStdString();
        EXPECT_EQ(view->keyIndexBuilds(), before + 1);
    }
}

TEST_F(TaskListViewTest, OnlyRowsNearTheViewportLiveWhateverTheListLength)
{
    view->setEntries(rows(100));
    const int liveAtHundred = view->liveRowCount();
    EXPECT_GT(liveAtHundred, 5);
    // The viewport and the margin above and below it, in rows.
    const int rowPitch = view->entryRect("t0").height();
    // The division rounds down, and the two extra rows allow for one cut off at each edge. With a
    // range of 1400 pixels and a pitch of 60, that is 23 + 2 = 25 rows.
    const int bound = (view->viewport()->height() + 2 * TaskListView::kOverscan) / rowPitch + 2;

    view->setEntries(rows(10'000));
    // Both lists are looked at from the top, where the same stretch of equal rows is in range, so
    // the live count must match exactly. After scrolling, the rows may lie differently against the
    // edges, and only the bound holds.
    EXPECT_EQ(view->liveRowCount(), liveAtHundred);
    EXPECT_EQ(view->rowFor("t9999"), nullptr);

    QScrollBar* bar = view->verticalScrollBar();
    for (int step = 0; step < 5; ++step)
        bar->setValue(bar->value() + bar->pageStep());
    EXPECT_LE(view->liveRowCount(), bound);
    bar->setValue(bar->maximum());
    ASSERT_NE(view->rowFor("t9999"), nullptr);
    EXPECT_LE(view->liveRowCount(), bound);
    const QRect last = view->rowFor("t9999")->geometry();
    EXPECT_LE(last.bottom(), view->viewport()->height()) << "the last row is reachable";
    EXPECT_EQ(view->rowFor("t0"), nullptr);
}

TEST_F(TaskListViewTest, HeadersSpacersAndHostPiecesTakeTheirPlaces)
{
    // The prefix marks what this factory built. The header labels checked below come without it,
    // so the list makes those itself and asks the host only for the zero screen.
    view->setPieceFactory([](const TaskListEntry& entry, QWidget* parent) -> QWidget* {
        auto* label = new QLabel(QStringLiteral("zero:") + entry.key, parent);
        label->setFixedHeight(120);
        return label;
    });
    QList<TaskListEntry> entries{
        TaskListEntry::header(QStringLiteral("Needs Filing"), TaskListEntry::HeaderStyle::inbox),
        TaskListEntry::row(task(1), false),
        TaskListEntry::header(QStringLiteral("Tomorrow"), TaskListEntry::HeaderStyle::day),
        TaskListEntry::piece(TaskListEntry::Kind::zeroScreen, QStringLiteral("empty")),
        TaskListEntry::spacer(QStringLiteral("end"), 60)};
    view->setEntries(entries);
    auto* inbox = qobject_cast<QLabel*>(view->widgetFor(entries[0].key));
    auto* day = qobject_cast<QLabel*>(view->widgetFor(entries[2].key));
    auto* zero = qobject_cast<QLabel*>(view->widgetFor("empty"));
    ASSERT_TRUE(inbox && day && zero);
    // The inbox style shows its title in capitals, while the day style leaves it as given.
    EXPECT_EQ(inbox->text(), QStringLiteral("NEEDS FILING"));
    EXPECT_EQ(day->text(), QStringLiteral("Tomorrow"));
    EXPECT_EQ(zero->text(), QStringLiteral("zero:empty"));
    // The height fixed on the factory's label becomes the height of its entry, while the spacer
    // takes the height it was created with.
    EXPECT_EQ(view->entryRect("empty").height(), 120);
    EXPECT_EQ(view->entryRect("end").height(), 60);
    EXPECT_EQ(view->contentHeight(), view->entryRect("end").bottom() + 1);
}

TEST_F(TaskListViewTest, PiecesScrolledAwayAreHandedToEntriesComingIntoView)
{
    int built = 0;
    view->setPieceFactory([&built](const TaskListEntry& entry, QWidget* parent) -> QWidget* {
        ++built;
        auto* label = new QLabel(entry.text, parent);
        label->setFixedHeight(40);
        return label;
    });
    // The host takes back only its own labels, and never for the "odd" piece.
    view->setPieceRebinder([](QWidget* piece, const TaskListEntry& entry) {
        // Returning false refuses the piece, and the list then has to get one from the factory.
        // The cast comes first, so a widget that is not a label is turned down and not written to.
        auto* label = qobject_cast<QLabel*>(piece);
        if (!label || entry.key == QStringLiteral("odd"))
            return false;
        label->setText(entry.text);
        return true;
    });
    QList<TaskListEntry> entries;
    // A header stands before every fiftieth piece, which makes ten headers and 500 pieces. With
    // the odd one at the end there are 511 entries.
    for (int i = 0; i < 500; ++i) {
        if (i % 50 == 0)
            entries.append(TaskListEntry::header(QStringLiteral("Day %1").arg(i), TaskListEntry::HeaderStyle::inbox));
        TaskListEntry piece = TaskListEntry::piece(TaskListEntry::Kind::custom, QStringLiteral("p%1").arg(i));
        piece.text = QStringLiteral("Piece %1").arg(i);
        entries.append(piece);
    }
    TaskListEntry odd = TaskListEntry::piece(TaskListEntry::Kind::custom, QStringLiteral("odd"));
    odd.text = QStringLiteral("Odd one");
    entries.append(odd);
    view->setEntries(entries);
    // A QPointer turns null when its widget is deleted, so it can tell later whether the first
    // piece was kept or thrown away.
    QPointer<QWidget> first = view->widgetFor(QStringLiteral("p0"));
    QWidget* firstHeader = view->widgetFor(entries.first().key);
    ASSERT_TRUE(first && firstHeader);
    const int builtAtTop = built;

    QScrollBar* bar = view->verticalScrollBar();
    // Going page by page brings the entries between into range on the way, which a jump to the end
    // would not do. The maximum is read again each time because it can change as entries are
    // measured.
    while (bar->value() < bar->maximum())
        bar->setValue(bar->value() + bar->pageStep());

    auto* last = qobject_cast<QLabel*>(view->widgetFor(QStringLiteral("p499")));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->text(), QStringLiteral("Piece 499"));
    EXPECT_TRUE(last->isVisible());
    EXPECT_LE(built, builtAtTop + 2 * view->liveWidgetCount()) << "scrolling reuses pieces instead of building them";
    // Deletions asked for with deleteLater are carried out now. Without this, a discarded first
    // piece could still exist at the next check and pass for a kept one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first.isNull()) << "the first piece is kept for later entries";
    EXPECT_NE(view->widgetFor(QStringLiteral("p0")), first);

    // Index 511 - 52 = 459 is the header of day 450: nine earlier headers and the pieces p0 to
    // p449 come before it.
    view->scrollToEntry(entries.at(entries.size() - 52).key);
    auto* header = qobject_cast<QLabel*>(view->widgetFor(entries.at(entries.size() - 52).key));
    ASSERT_NE(header, nullptr);
    // The label that showed the first header is used again for this one, so both its text and its
    // accessible name must be renewed. The accessible name keeps the capitals as written, unlike
    // the text on screen.
    EXPECT_EQ(header, firstHeader);
    EXPECT_EQ(header->text(), QStringLiteral("DAY 450"));
    EXPECT_EQ(header->accessibleName(), QStringLiteral("Day 450"));

    bar->setValue(bar->maximum());
    auto* oddLabel = qobject_cast<QLabel*>(view->widgetFor(QStringLiteral("odd")));
    ASSERT_NE(oddLabel, nullptr);
    EXPECT_EQ(oddLabel->text(), QStringLiteral("Odd one")) << "a refused piece is built by the factory";

    // Back at the top the first entries show their own content again.
    bar->setValue(0);
    auto* top = qobject_cast<QLabel*>(view->widgetFor(QStringLiteral("p0")));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->text(), QStringLiteral("Piece 0"));
    EXPECT_EQ(view->entryRect(QStringLiteral("p0")).height(), 40);
}

TEST_F(TaskListViewTest, ARowsCheckboxHandsTheHostTheTaskAfterThePause)
{
    QList<MKTask> toggled;
    QList<MKTask> tapped;
    view->setRowActions([&](const MKTask& t) { toggled.append(t); }, [&](const MKTask& t) { tapped.append(t); });
    view->setEntries(rows(3));
    QTest::mouseClick(view->rowFor("t1")->checkbox(), Qt::LeftButton);
    // The list moves on meanwhile; the pause still ends in one toggle.
    view->setEntries(rows(0));
    // The scheduler moves on by the whole pause at once, with no real waiting. By now the list is
    // empty and the row clicked is no longer in it, yet the host must still receive t1, exactly
    // once.
    time.advance(DeferredCompletion::kDelayMilliseconds);
    ASSERT_EQ(toggled.size(), 1);
    EXPECT_EQ(toggled.first().id, QStringLiteral("t1"));

    // The list was emptied above, so it is filled again to have a row whose title can be clicked.
    // That click reaches the second callback at once, without moving the time.
    view->setEntries(rows(3));
    QTest::mouseClick(view->rowFor("t2")->titleText(), Qt::LeftButton);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first().id, QStringLiteral("t2"));
}

TEST_F(TaskListViewTest, OffsetsStayContiguousAndKeepMeasuredHeightsAfterMiddleInsertsAndRemovals)
{
    // A header before every fourth row, so measured heights differ from the
    // estimate and from each other.
    QList<TaskListEntry> entries;
    for (int i = 0; i < 40; ++i) {
        if (i % 4 == 0)
            entries.append(TaskListEntry::header(QStringLiteral("Day %1").arg(i), TaskListEntry::HeaderStyle::day));
        entries.append(TaskListEntry::row(task(i), true));
    }
    view->setEntries(entries);
    QScrollBar* bar = view->verticalScrollBar();
    // Paging through to the end gets the entries measured, so the heights noted below are real
    // ones and not estimates.
    while (bar->value() < bar->maximum())
        bar->setValue(bar->value() + bar->pageStep());
    bar->setValue(0);
    QHash<QString, int> measured;
    for (const TaskListEntry& e : entries)
        measured.insert(e.key, view->entryRect(e.key).height());
    // If headers and rows were equally tall, a height handed to the wrong entry after the edit
    // would go unnoticed.
    ASSERT_NE(measured.value(entries[0].key), measured.value("t0"));

    // Drop three in the middle, add two new ones there and move one.
    QList<TaskListEntry> next = entries;
    // Every block is a header and four rows, five entries in all. Index 15 is therefore the header
    // of day 12, 18 is t14, 19 is t15 and 20 is the header of day 16.
    ASSERT_EQ(next[18].key, "t14");
    next.remove(18, 3);
    next.insert(18, TaskListEntry::row(task(100), true));
    next.insert(19, TaskListEntry::row(task(101), true));
    // Three entries left and two came in, so index 30 now holds what was at 31, the row t24. It
    // goes up to index 5, and the diff must report that as a move, not as a removal and an
    // insertion.
    next.move(30, 5);
    view->setEntries(next);
    const TaskListDiff& diff = view->lastDiff();
    EXPECT_EQ(diff.inserted, (QSet<QString>{"t100", "t101"}));
    EXPECT_EQ(diff.removed, (QSet<QString>{"t14", "t15", "header:Day 16"}));
    EXPECT_TRUE(diff.moved);

    int top = 0;
    for (const TaskListEntry& e : next) {
        const QRect r = view->entryRect(e.key);
        EXPECT_EQ(r.top(), top) << e.key.toStdString();
        // t100 and t101 were not in the list when heights were noted, so only their tops are
        // checked.
        if (measured.contains(e.key)) {
            EXPECT_EQ(r.height(), measured.value(e.key)) << e.key.toStdString() << " keeps its measured height";
        }
        top += r.height();
    }
    EXPECT_EQ(view->contentHeight(), top);
}

TEST_F(TaskListViewTest, AListFilledFromEmptyTakesEveryEntryAsNewAndFindsEachByKey)
{
    for (const int count : {1, 3000}) {
        const std::string where = std::to_string(count) + " entries";
        // Clearing the list first makes the second count start from empty too, and not from the
        // single row of the first.
        view->setEntries({});
        const QList<TaskListEntry> shown = rows(count);
        view->setEntries(shown);
        ASSERT_TRUE(view->entries() == shown) << where;
        const TaskListDiff& diff = view->lastDiff();
        EXPECT_EQ(diff.inserted, TaskListDiff::between({}, shown).inserted) << where;
        EXPECT_TRUE(diff.removed.isEmpty() && diff.changed.isEmpty() && !diff.moved) << where;

        const QString last = shown.last().key;
        const QRect rect = view->entryRect(last);
        EXPECT_EQ(rect.bottom() + 1, view->contentHeight()) << where;
        // The last of 3000 rows is far out of range and has no widget until scrolled to. With one
        // entry, it is in view already.
        view->scrollToEntry(last);
        ASSERT_NE(view->rowFor(last), nullptr) << where;

        TaskListEntry renamed = shown.last();
        renamed.task.title = QStringLiteral("Renamed");
        view->replaceEntries({renamed});
        EXPECT_EQ(view->lastDiff().changed, QSet<QString>{last}) << where;
        EXPECT_EQ(view->rowFor(last)->task().title, QStringLiteral("Renamed")) << where;
    }
}

// The list above a bar that gains and loses lines, as Today's list stands
// over the input bar: what newly shows must be drawn, and what stayed must
// look as a full repaint would draw it.
TEST(TaskListViewResizeTest, GrowingAndShrinkingAtTheBottomLeavesTheListAsAFullRepaintDraws)
{
    ManualScheduler time;
    DeferredCompletion completion{&time};
    TaskRowServices services;
    services.completion = &completion;
    services.scheduler = &time;
    const auto settle = [] {
        // Several passes, since handling a resize can post layout and paint events that a single
        // pass may leave waiting.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    for (const AppearanceMode mode : {AppearanceMode::medium, AppearanceMode::dark, AppearanceMode::light}) {
        QWidget window;
        setEnvironmentAppearanceMode(&window, mode);
        auto* column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* list = new TaskListView(services, &window);
        column->addWidget(list, 1);
        auto* bar = new QWidget(&window);
        bar->setFixedHeight(400);
        column->addWidget(bar);
        window.resize(600, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list->setEntries(rows(200));
        settle();
        // The bar starts at 400, so the list grows by 300 pixels, shrinks by 300, then grows by
        // 150 and by 190. Its height is what the bar leaves of 900, for example 800 above a bar of
        // 100.
        for (const int barHeight : {100, 400, 250, 60}) {
            const std::string where = "mode " + std::to_string(int(mode)) + ", bar " + std::to_string(barHeight) +
                                      " px";
            bar->setFixedHeight(barHeight);
            settle();
            ASSERT_EQ(list->height(), 900 - barHeight) << where;
            // The row at the foot of the list is there to be drawn.
            const int foot = list->verticalScrollBar()->value() + list->viewport()->height() - 1;
            QString footKey;
            for (const TaskListEntry& entry : list->entries())
                if (list->entryRect(entry.key).contains(0, foot))
                    footKey = entry.key;
            ASSERT_NE(list->rowFor(footKey), nullptr) << where;
            EXPECT_TRUE(list->rowFor(footKey)->isVisible()) << where;
            // What the screen holds, against the list drawn anew from scratch.
            const QImage onScreen =
                window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
            // grab() renders the widgets afresh, whereas the image above is read from the screen
            // and would show an area left undrawn. Both are brought to one pixel format so that
            // they can be compared directly, and only the list's part is.
            const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect area = list->geometry();
            EXPECT_TRUE(onScreen.copy(area) == fresh.copy(area)) << where;
        }
    }
}

TEST(TaskListDiffTest, SameTasksMatchesRowsByKeyAndPiecesInFull)
{
    const QList<TaskListEntry> before{TaskListEntry::header(QStringLiteral("Today"), TaskListEntry::HeaderStyle::day),
                                      TaskListEntry::row(task(1), true), TaskListEntry::row(task(2), true),
                                      TaskListEntry::row(task(3), true)};
    QList<TaskListEntry> after = before;
    after[1].task.title = QStringLiteral("Renamed");
    // A changed title shows in the full diff but not in the one that takes tasks with the same key
    // as equal.
    EXPECT_EQ(TaskListDiff::between(before, after).changed, (QSet<QString>{"t1"}));
    EXPECT_TRUE(TaskListDiff::betweenSameTasks(before, after).isEmpty()) << "the host vouches for the tasks";

    // The header's text changes while its key stays, so it counts as changed, not replaced. The
    // project indicator belongs to the entry and not to the task, so both diffs have to notice it.
    after[0].text = QStringLiteral("Tomorrow");
    after[2].showProjectIndicator = false;
    after.removeAt(3);
    after.append(TaskListEntry::row(task(4), true));
    for (const TaskListDiff& diff :
         {TaskListDiff::between(before, after), TaskListDiff::betweenSameTasks(before, after)}) {
        // Only membership is checked, because the full diff also lists the renamed t1 and the
        // other does not.
        EXPECT_TRUE(diff.changed.contains(before[0].key));
        EXPECT_TRUE(diff.changed.contains("t2"));
        EXPECT_EQ(diff.inserted, (QSet<QString>{"t4"}));
        EXPECT_EQ(diff.removed, (QSet<QString>{"t3"}));
        // Swapping t3 for t4 leaves the entries common to both lists in their old order, so
        // nothing has moved.
        EXPECT_FALSE(diff.moved);
    }
    EXPECT_TRUE(TaskListDiff::between(before, before).isEmpty());
}

} // namespace
} // namespace mk::test
