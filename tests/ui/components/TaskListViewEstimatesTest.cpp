// A task list whose entries are far from the height it guesses for them
// before measuring: what it builds, when it builds it, and that the scroll
// bar, the wheel, a drag of the bar and the keyboard keep the entries in
// their places while most heights are still estimates.
#include "ui/components/TaskListView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>

namespace mk::test {
namespace {

// Pieces of a height that follows their index, never the list's estimate.
int pieceHeight(int i)
{
    return 40 + (i * 37) % 130;
}

QList<TaskListEntry> pieces(int count)
{
    QList<TaskListEntry> entries;
    for (int i = 0; i < count; ++i) {
        TaskListEntry e = TaskListEntry::piece(TaskListEntry::Kind::custom, QStringLiteral("p%1").arg(i));
        e.text = QString::number(i);
        entries.append(e);
    }
    return entries;
}

class TaskListViewEstimatesTest : public testing::Test {
protected:
    void SetUp() override
    {
        view = std::make_unique<TaskListView>(services);
        view->setPieceFactory([this](const TaskListEntry& entry, QWidget* parent) -> QWidget* {
            ++built;
            auto* label = new QLabel(entry.text, parent);
            label->setFixedHeight(pieceHeight(entry.text.toInt()));
            return label;
        });
        view->resize(400, 500);
    }

    void showView()
    {
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    }

    // Every live piece stands where its entry lies, the live ones cover the
    // viewport without a gap, and the bar's range is the content's.
    static void expectPlacedRight(const TaskListView& list, const char* where)
    {
        SCOPED_TRACE(where);
        const TaskListView* view = &list;
        const QScrollBar* bar = view->verticalScrollBar();
        EXPECT_EQ(bar->maximum(), std::max(0, view->contentHeight() - view->viewport()->height()));
        const int scroll = bar->value();
        int covered = 0;
        for (const TaskListEntry& e : view->entries()) {
            const QRect r = view->entryRect(e.key).translated(0, -scroll);
            if (r.bottom() < 0 || r.top() >= view->viewport()->height())
                continue;
            QWidget* w = view->widgetFor(e.key);
            ASSERT_NE(w, nullptr) << e.key.toStdString() << " is in view";
            EXPECT_TRUE(w->isVisible());
            EXPECT_EQ(w->geometry(), QRect(0, r.top(), view->viewport()->width(), r.height()));
            EXPECT_EQ(r.height(), pieceHeight(e.text.toInt())) << "measured before it shows";
            covered += r.intersected(view->viewport()->rect()).height();
        }
        EXPECT_EQ(covered, std::min(view->viewport()->height(), view->contentHeight() - scroll));
    }

    TaskRowServices services;
    std::unique_ptr<TaskListView> view;
    int built = 0;
};

// Entries taller than the estimate must not bring in the pieces the
// estimate would have placed in range, and shorter ones must bring in
// enough to fill it.
TEST_F(TaskListViewEstimatesTest, PiecesAreBuiltOnlyForEntriesInRangeOnceMeasured)
{
    showView();
    view->setEntries(pieces(2'000));
    const int bottom = view->viewport()->height() + TaskListView::kOverscan;
    int inRange = 0;
    for (const TaskListEntry& e : view->entries())
        if (view->entryRect(e.key).top() < bottom)
            ++inRange;
    EXPECT_EQ(built, inRange);
    EXPECT_EQ(view->liveWidgetCount(), inRange);
    expectPlacedRight(*view, "at the top");
}

// A list on a page behind another waits: it builds nothing at a size it
// does not have, and shows its entries at its real width once shown.
TEST_F(TaskListViewEstimatesTest, AListOnAHiddenPageBuildsItsPiecesOnceShown)
{
    QStackedWidget pages;
    pages.addWidget(new QLabel(QStringLiteral("In front")));
    TaskListView* list = view.release();
    pages.addWidget(list);
    pages.resize(400, 500);
    pages.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&pages));

    list->setEntries(pieces(300));
    EXPECT_EQ(built, 0);
    EXPECT_EQ(list->liveWidgetCount(), 0);
    EXPECT_EQ(list->entries().size(), 300) << "the entries are taken at once";

    pages.setCurrentIndex(1);
    ASSERT_NE(list->widgetFor(QStringLiteral("p0")), nullptr);
    EXPECT_EQ(built, list->liveWidgetCount()) << "each piece is built once, at the list's real size";
    expectPlacedRight(*list, "once shown");
}

TEST_F(TaskListViewEstimatesTest, TheWheelTheBarAndTheKeysScrollOverEstimatedEntries)
{
    showView();
    view->setEntries(pieces(2'000));
    QScrollBar* bar = view->verticalScrollBar();

    // The wheel, notch by notch, down and back up.
    const QPoint at = view->viewport()->rect().center();
    for (int notch = 0; notch < 12; ++notch) {
        QWheelEvent wheel(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &wheel);
    }
    EXPECT_GT(bar->value(), 0);
    expectPlacedRight(*view, "after the wheel");
    const int down = bar->value();
    QWheelEvent back(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &back);
    EXPECT_LT(bar->value(), down);
    expectPlacedRight(*view, "after the wheel back");

    // The bar's handle dragged to the bottom: the last entry comes into
    // view, whole, at the bottom edge.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Vertical;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    option.singleStep = bar->singleStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    ASSERT_FALSE(handle.isEmpty());
    QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, handle.center());
    for (int y = handle.center().y(); y <= bar->height() + 40; y += 40)
        QTest::mouseMove(bar, QPoint(handle.center().x(), y));
    QTest::mouseMove(bar, QPoint(handle.center().x(), bar->height() + 200));
    QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, QPoint(handle.center().x(), bar->height() + 200));
    // Measuring the last entries may move the end; the bar follows it.
    while (bar->value() < bar->maximum())
        bar->setValue(bar->maximum());
    QWidget* last = view->widgetFor(QStringLiteral("p1999"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom(), view->viewport()->height() - 1);
    expectPlacedRight(*view, "after the drag");

    // Page Up and Home from the keyboard.
    view->setFocus();
    const int atEnd = bar->value();
    QTest::keyClick(view.get(), Qt::Key_PageUp);
    EXPECT_EQ(bar->value(), atEnd - bar->pageStep());
    expectPlacedRight(*view, "after Page Up");
    while (bar->value() > 0)
        QTest::keyClick(view.get(), Qt::Key_PageUp);
    ASSERT_NE(view->widgetFor(QStringLiteral("p0")), nullptr);
    EXPECT_EQ(view->widgetFor(QStringLiteral("p0"))->y(), 0);
    expectPlacedRight(*view, "back at the top");
}

} // namespace
} // namespace mk::test
