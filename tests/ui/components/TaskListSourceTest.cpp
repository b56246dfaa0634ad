// A task list fed by a source: it holds keys and heights and makes an entry
// only when it places or measures one. What it makes and when, that a row
// scrolled back into view shows the host's current entry at its current
// height, and that the wheel, the bar and the keyboard cross entries still
// counted at their estimates.
#include "support/ComponentFakes.h"
#include "ui/components/DeferredCompletion.h"
#include "ui/components/TaskListView.h"
#include "ui/components/TaskRow.h"
#include "ui/components/TaskTitleText.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {
namespace {

// The host's data: a text per key, and a height per text for pieces.
struct Host {
    QStringList keys;
    QHash<QString, QString> texts;
    TaskListEntry::Kind kind = TaskListEntry::Kind::custom;
    int made = 0;
    QSet<QString> madeKeys;

    TaskListEntry make(const QString& key)
    {
        ++made;
        madeKeys.insert(key);
        if (kind == TaskListEntry::Kind::row) {
            MKTask t;
            t.id = key;
            t.title = texts.value(key);
            return TaskListEntry::row(t, true);
        }
        TaskListEntry e = TaskListEntry::piece(TaskListEntry::Kind::custom, key);
        e.text = texts.value(key);
        return e;
    }

    TaskListSource source(bool sameContent)
    {
        TaskListSource s;
        s.keys = keys;
        s.kind = kind;
        s.sameContent = sameContent;
        s.entryAt = [this](qsizetype, const QString& key) { return make(key); };
        return s;
    }
};

// A piece's height follows its text, never the list's estimate.
int heightOf(const QString& text)
{
    return 40 + int(text.size() * 7) % 130;
}

Host piecesHost(int count)
{
    Host host;
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("p%1").arg(i);
        host.keys << key;
        host.texts.insert(key, QString(i % 23 + 1, QLatin1Char('x')));
    }
    return host;
}

class TaskListSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        services.completion = &completion;
        services.scheduler = &time;
        view = std::make_unique<TaskListView>(services);
        view->setPieceFactory([](const TaskListEntry& entry, QWidget* parent) -> QWidget* {
            auto* label = new QLabel(entry.text, parent);
            label->setFixedHeight(heightOf(entry.text));
            return label;
        });
        view->setPieceRebinder([](QWidget* piece, const TaskListEntry& entry) {
            auto* label = qobject_cast<QLabel*>(piece);
            if (!label)
                return false;
            label->setText(entry.text);
            label->setFixedHeight(heightOf(entry.text));
            return true;
        });
        view->resize(400, 500);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Every piece in view stands where its entry lies, shows the host's
    // text at that text's height, and the live ones cover the viewport.
    void expectPlacedRight(const char* where)
    {
        SCOPED_TRACE(where);
        const QScrollBar* bar = view->verticalScrollBar();
        EXPECT_EQ(bar->maximum(), std::max(0, view->contentHeight() - view->viewport()->height()));
        const int scroll = bar->value();
        int covered = 0;
        for (int i = 0; i < view->entryCount(); ++i) {
            const QString key = view->keyAt(i);
            const QRect r = view->entryRect(key).translated(0, -scroll);
            if (r.bottom() < 0 || r.top() >= view->viewport()->height())
                continue;
            auto* label = qobject_cast<QLabel*>(view->widgetFor(key));
            ASSERT_NE(label, nullptr) << key.toStdString() << " is in view";
            EXPECT_EQ(label->text(), host.texts.value(key)) << key.toStdString();
            EXPECT_EQ(label->geometry(), QRect(0, r.top(), view->viewport()->width(), r.height())) << key.toStdString();
            EXPECT_EQ(r.height(), heightOf(host.texts.value(key))) << key.toStdString() << " measured as it shows";
            covered += r.intersected(view->viewport()->rect()).height();
        }
        EXPECT_EQ(covered, std::min(view->viewport()->height(), view->contentHeight() - scroll));
    }

    void wheel(int notches)
    {
        const QPoint at = view->viewport()->rect().center();
        for (int n = 0; n < std::abs(notches); ++n) {
            QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, notches < 0 ? -120 : 120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(view->viewport(), &event);
        }
    }

    QRect handleRect() const
    {
        QScrollBar* bar = view->verticalScrollBar();
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.pageStep = bar->pageStep();
        option.singleStep = bar->singleStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    }

    ManualScheduler time;
    DeferredCompletion completion{&time};
    TaskRowServices services;
    std::unique_ptr<TaskListView> view;
    Host host;
};

// Entries are made for what comes into range only; the rest count at the
// estimate until measured, and a measured entry is not made again while it
// stays live.
TEST_F(TaskListSourceTest, MakesOnlyTheEntriesItPlacesAndMeasuresThemAsTheyShow)
{
    host = piecesHost(20'000);
    view->setSource(host.source(false));
    EXPECT_EQ(view->entryCount(), 20'000);
    const int bottom = view->viewport()->height() + TaskListView::kOverscan;
    int inRange = 0;
    for (int i = 0; i < view->entryCount() && view->entryRect(view->keyAt(i)).top() < bottom; ++i)
        ++inRange;
    EXPECT_EQ(host.made, inRange) << "each entry in range made once";
    EXPECT_EQ(view->liveWidgetCount(), inRange);
    expectPlacedRight("at the top");

    // Every entry below still counts at one estimate, whatever its text.
    const int measuredEnd = view->entryRect(view->keyAt(inRange - 1)).bottom() + 1;
    const int estimate = view->entryRect(QStringLiteral("p19999")).height();
    EXPECT_EQ(view->entryRect(QStringLiteral("p10001")).height(), estimate);
    EXPECT_EQ(view->contentHeight() - measuredEnd, (20'000 - inRange) * estimate);

    const int madeBefore = host.made;
    view->setSource(host.source(true));
    EXPECT_EQ(host.made, madeBefore) << "the same keys and content make nothing";
}

// Rows scrolled away and back, after the host changed them meanwhile, show
// the host's entry of now at its new height: a list that kept a stale copy
// or a stale measure would show the old text or the old height.
// A list holding a few lines ("loading", an empty state) takes a long
// source without hashing its keys, and its diff is still the whole lists':
// the lines kept, gone, changed or moved, every other key inserted.
TEST_F(TaskListSourceTest, AFewHeldLinesGiveWayToALongSourceWithoutHashingItsKeys)
{
    struct Case {
        const char* name;
        QStringList held;
        QStringList head; // before the long run of new keys
        QStringList tail; // after it
        QSet<QString> removed;
        QSet<QString> changed;
        bool moved = false;
    };
    const Case cases[] = {
        {"the loading line goes, the end stays", {"loading", "end"}, {}, {"end"}, {"loading"}, {}, false},
        {"nothing is kept", {"empty"}, {}, {}, {"empty"}, {}, false},
        {"a kept line changes", {"head", "end"}, {"head"}, {"end"}, {}, {"head"}, false},
        {"two kept lines swap", {"a", "b", "end"}, {"b"}, {"a", "end"}, {}, {}, true},
        {"a line kept in the middle", {"mid"}, {}, {}, {}, {}, false},
    };
    // The lines are made at once, as a screen hands its headers and space.
    const auto withLines = [this](const QSet<QString>& lines) {
        TaskListSource source = host.source(false);
        for (qsizetype i = 0; i < source.keys.size(); ++i)
            if (lines.contains(source.keys.at(i)))
                source.others.append(i);
        return source;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSet<QString> lines(c.held.cbegin(), c.held.cend());
        host = Host();
        for (const QString& key : c.held)
            host.texts.insert(key, key);
        host.keys = c.held;
        view->setSource(withLines(lines));
        ASSERT_EQ(view->entryCount(), c.held.size());

        Host longer = piecesHost(3000);
        if (QStringList{"mid"} == c.held)
            longer.keys.insert(1500, QStringLiteral("mid"));
        longer.keys = c.head + longer.keys + c.tail;
        longer.texts.insert(host.texts);
        for (const QString& key : c.changed)
            longer.texts[key] = key + QStringLiteral(" now");
        host = longer;
        const quint64 hashed = view->keysDiffedByHash();
        view->setSource(withLines(lines));
        EXPECT_EQ(view->keysDiffedByHash(), hashed) << "no key is hashed";

        QSet<QString> inserted(host.keys.cbegin(), host.keys.cend());
        for (const QString& key : c.held)
            inserted.remove(key);
        const TaskListDiff& diff = view->lastDiff();
        EXPECT_EQ(diff.inserted, inserted);
        EXPECT_EQ(diff.removed, c.removed);
        EXPECT_EQ(diff.changed, c.changed);
        EXPECT_EQ(diff.moved, c.moved);
        EXPECT_EQ(view->entryCount(), host.keys.size());
        expectPlacedRight(c.name);
    }
}

TEST_F(TaskListSourceTest, ARowScrolledBackShowsTheHostsCurrentEntryAtItsCurrentHeight)
{
    host = piecesHost(600);
    view->setSource(host.source(false));
    expectPlacedRight("at the top");
    struct Change {
        const char* what;
        QString key;
        QString text;
        bool offScreen;
    };
    const Change changes[] = {
        {"taller, off screen", QStringLiteral("p1"), QString(60, QLatin1Char('y')), true},
        {"shorter, off screen", QStringLiteral("p2"), QStringLiteral("z"), true},
        {"taller, in view", QStringLiteral("p3"), QString(90, QLatin1Char('w')), false},
    };
    QScrollBar* bar = view->verticalScrollBar();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        bar->setValue(0);
        if (change.offScreen) {
            wheel(-40);
            ASSERT_EQ(view->widgetFor(change.key), nullptr) << "scrolled away";
        }
        host.texts.insert(change.key, change.text);
        view->setSource(host.source(false));
        if (!change.offScreen) {
            EXPECT_TRUE(view->lastDiff().changed.contains(change.key)) << "a live entry is compared whole";
        }
        bar->setValue(0);
        expectPlacedRight("back at the top");
    }
}

// The wheel, a drag of the bar's handle and the keyboard over a long source
// whose entries are far from the estimate: each stop shows the right entries
// in the right places, and the handle stays under the pointer while dragged.
TEST_F(TaskListSourceTest, TheWheelTheBarAndTheKeysScrollOverUnmeasuredEntries)
{
    host = piecesHost(5'000);
    view->setSource(host.source(false));
    QScrollBar* bar = view->verticalScrollBar();

    wheel(-15);
    EXPECT_GT(bar->value(), 0);
    expectPlacedRight("after the wheel");
    wheel(3);
    expectPlacedRight("after the wheel back");

    const QRect handle = handleRect();
    ASSERT_FALSE(handle.isEmpty());
    const int grip = handle.center().y() - handle.top();
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle.center());
    for (int y = handle.center().y() + 30; y < bar->height() - handle.height(); y += 30) {
        QTest::mouseMove(bar, QPoint(handle.center().x(), y));
        EXPECT_NEAR(handleRect().top() + grip, y, 2) << "the handle follows the pointer at " << y;
        expectPlacedRight("while dragging");
    }
    QTest::mouseMove(bar, QPoint(handle.center().x(), bar->height() + 200));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(handle.center().x(), bar->height() + 200));
    // Measuring the last entries may move the end; the bar follows it.
    while (bar->value() < bar->maximum())
        bar->setValue(bar->maximum());
    QWidget* last = view->widgetFor(QStringLiteral("p4999"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom(), view->viewport()->height() - 1);
    expectPlacedRight("after the drag");

    view->setFocus();
    const int atEnd = bar->value();
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), atEnd - bar->pageStep());
    expectPlacedRight("after Page Up");
    QTest::keyClick(view.get(), Qt::Key_Home);
    while (bar->value() > 0)
        QTest::keyClick(view.get(), Qt::Key_PageUp);
    expectPlacedRight("back at the top");
}

// Tab walks task rows made from a source from the top down, each scrolled
// into view as the keyboard reaches it, past rows never measured before.
TEST_F(TaskListSourceTest, TabReachesEveryRowInOrderAcrossUnmeasuredRows)
{
    host.kind = TaskListEntry::Kind::row;
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        host.keys << key;
        host.texts.insert(key, i % 5 == 0 ? QStringLiteral("A task whose title runs on over more than one line of the "
                                                           "row, so that it measures taller than the rest %1")
                                                .arg(i)
                                          : QStringLiteral("Task %1").arg(i));
    }
    view->resize(400, 300);
    view->setSource(host.source(false));
    ASSERT_LT(host.made, 40) << "most rows wait";

    view->setFocus(Qt::TabFocusReason);
    QStringList met;
    for (int i = 0; i < 400 && met.size() < host.keys.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QString at;
        for (QWidget* p = focused; p && at.isEmpty(); p = p->parentWidget())
            if (auto* row = qobject_cast<TaskRow*>(p))
                at = row->task().id;
        if (!host.keys.contains(at))
            break;
        if (met.isEmpty() || met.last() != at)
            met << at;
        const QRect shown(focused->mapTo(view->viewport(), QPoint()), focused->size());
        ASSERT_TRUE(view->viewport()->rect().contains(shown)) << at.toStdString();
        EXPECT_EQ(view->rowFor(at)->findChild<TaskTitleText*>()->displayText(), host.texts.value(at));
    }
    EXPECT_EQ(met, host.keys);
}

} // namespace
} // namespace mk::test
