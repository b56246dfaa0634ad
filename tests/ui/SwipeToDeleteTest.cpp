/*
 * Checks how a horizontal drag becomes a row offset, a delete decision and, in the widget, a
 * signal. The model is driven directly with translations from the start of the drag, and the
 * expected offsets spell out its arithmetic. The widget tests send mouse events to the row, or
 * trigger the context menu's action, and count the deleteRequested signals that follow.
 */
#include "ui/components/SwipeToDelete.h"

#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using mk::SwipeToDeleteModel;

// The points are translations from the start of the drag. There must be one offset per move,
// because the test indexes both lists together.
struct Drag {
    const char* name;
    std::vector<QPointF> moves;
    QPointF release;
    std::vector<qreal> offsets; // after each move
    bool deletes;
};

TEST(SwipeToDeleteModel, DragRules)
{
    // Leftward, the offset is 0.6 of the translation, held at -80: -20 gives -12, while -200 would
    // give -120. On the way back a move adds 0.3 of its translation to the current offset: from
    // -30, moves of 10, 20 and 40 give -27, -21 and -9.
    const Drag drags[] = {
        {"under twenty points", {{-10, 0}, {-19, 0}}, {-19, 0}, {0, 0}, false},
        {"reaches twenty", {{-20, 0}}, {-20, 0}, {-12}, false},
        {"far left holds at -80", {{-100, 0}, {-200, 0}}, {-200, 0}, {-60, -80}, true},
        {"exactly sixty keeps the row", {{-60, 0}}, {-60, 0}, {-36}, false},
        {"sixty-one deletes", {{-61, 0}}, {-61, 0}, {-36.6}, true},
        {"back right creeps home", {{-50, 0}, {10, 0}, {20, 0}, {40, 0}}, {40, 0}, {-30, -27, -21, -9}, false},
        {"never past rest", {{-50, 0}, {200, 0}}, {200, 0}, {-30, 0}, false},
        {"vertical does not move but deletes", {{-10, 40}, {-70, 50}}, {-70, 50}, {0, 0}, true},
    };
    for (const Drag& d : drags) {
        SCOPED_TRACE(d.name);
        SwipeToDeleteModel model;
        for (std::size_t i = 0; i < d.moves.size(); ++i) {
            model.pointerMoved(d.moves[i]);
            EXPECT_NEAR(model.offset(), d.offsets[i], 1e-9) << "move " << i;
        }
        // The release point decides, not the offset: at x -70 the vertical drag deletes although
        // its row stayed at 0.
        EXPECT_EQ(model.pointerReleased(d.release), d.deletes);
        EXPECT_EQ(model.offset(), 0);
    }
}

TEST(SwipeToDeleteModel, StripShowsPastTenPoints)
{
    SwipeToDeleteModel model;
    model.pointerMoved({-16, 0}); // under the minimum distance
    EXPECT_FALSE(model.stripVisible());
    model.pointerMoved({-20, 0});
    EXPECT_TRUE(model.stripVisible());
}

void sendMouse(QWidget* target, QEvent::Type type, QPointF local, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, target->mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

TEST(SwipeToDelete, SwipeRevealsTheStripAndAsksToDelete)
{
    auto* row = new QLabel(QStringLiteral("Row"));
    row->setAutoFillBackground(true);
    mk::SwipeToDelete swipe(row);
    swipe.resize(300, 44);
    swipe.show();
    QSignalSpy asked(&swipe, &mk::SwipeToDelete::deleteRequested);

    sendMouse(row, QEvent::MouseButtonPress, {200, 20}, Qt::LeftButton);
    sendMouse(row, QEvent::MouseMove, {100, 20}, Qt::LeftButton); // 100 left: row at -60
    EXPECT_EQ(swipe.displayedOffset(), -60);
    EXPECT_EQ(row->x(), -60);
    // The widget is 300 wide and its row stands 60 to the left, so x 290 falls on the uncovered
    // strip.
    const QImage drawn = swipe.grab().toImage();
    EXPECT_EQ(drawn.pixelColor(290, 5), QColor(0xFF, 0x3B, 0x30));
    sendMouse(swipe.content(), QEvent::MouseButtonRelease, {40, 20}, Qt::NoButton);
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(swipe.model().offset(), 0);
}

TEST(SwipeToDelete, ContextMenuDeleteAsksAtOnce)
{
    mk::SwipeToDelete swipe(new QLabel(QStringLiteral("Row")));
    QSignalSpy asked(&swipe, &mk::SwipeToDelete::deleteRequested);
    // No parent is given, so the test owns the menu.
    std::unique_ptr<QMenu> menu(swipe.createContextMenu(nullptr));
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Delete"));
    menu->actions().first()->trigger();
    EXPECT_EQ(asked.count(), 1);
    EXPECT_EQ(swipe.displayedOffset(), 0);
}

} // namespace
