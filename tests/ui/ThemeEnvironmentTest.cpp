/*
 * Checks that theme, appearance mode and account id written on a widget are read by its
 * descendants, and that the themed background paints from them. Reads fall back to defaults when
 * no ancestor wrote a value, and a write is announced to the widgets below through an event. The
 * painting tests grab widgets into images and compare pixels, so no window has to be on screen.
 */
#include "support/QtPrinters.h"
#include "ui/components/ThemedBackground.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace {

using mk::AppearanceMode;
using mk::AppTheme;

TEST(ThemeEnvironment, DefaultsWhenNothingWasWritten)
{
    QWidget root;
    QWidget child(&root);
    EXPECT_EQ(mk::environmentTheme(&child), AppTheme::stellar);
    EXPECT_EQ(mk::environmentAppearanceMode(&child), AppearanceMode::medium);
    EXPECT_EQ(mk::environmentAccountUid(&child), std::nullopt);
}

TEST(ThemeEnvironment, WritesReachOnlyTheSubtreeAndAreAnnounced)
{
    QWidget root;
    auto* left = new QWidget(&root);
    auto* leftChild = new QWidget(left);
    auto* right = new QWidget(&root);

    int announced = 0;
    // Counts the announcements that arrive at the widget it is installed on. Returning false lets
    // the event travel on to the widget itself.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == mk::environmentChangeEventType())
                ++*count;
            return false;
        }
    } counter(&announced);
    leftChild->installEventFilter(&counter);

    mk::setEnvironmentTheme(&root, AppTheme::mars);
    mk::setEnvironmentAppearanceMode(left, AppearanceMode::light);
    mk::setEnvironmentAccountUid(left, QStringLiteral("uid-1"));
    EXPECT_EQ(mk::environmentTheme(leftChild), AppTheme::mars);
    EXPECT_EQ(mk::environmentAppearanceMode(leftChild), AppearanceMode::light);
    EXPECT_EQ(mk::environmentAccountUid(leftChild), QStringLiteral("uid-1"));
    EXPECT_EQ(mk::environmentAppearanceMode(right), AppearanceMode::medium);
    EXPECT_EQ(mk::environmentAccountUid(right), std::nullopt);
    // One write on the root and two on the left widget, each announced once to the child below
    // them.
    EXPECT_EQ(announced, 3);

    // Writing none hides the ancestor's id again.
    mk::setEnvironmentAccountUid(leftChild, std::nullopt);
    // An id written as none differs from no id written: the search for a value stops at this
    // widget, while its parent keeps its own.
    EXPECT_EQ(mk::environmentAccountUid(leftChild), std::nullopt);
    EXPECT_EQ(mk::environmentAccountUid(left), QStringLiteral("uid-1"));
}

// What a widget wrote goes with it: a widget made later, even at the very
// address the writer had, reads the defaults again.
TEST(ThemeEnvironment, AWritersValuesGoWithIt)
{
    // One entry for each kind of value, so that a leftover from any of the three setters would
    // show up by itself.
    const std::function<void(QWidget*)> writes[] = {
        [](QWidget* w) { mk::setEnvironmentTheme(w, AppTheme::mars); },
        [](QWidget* w) { mk::setEnvironmentAppearanceMode(w, AppearanceMode::light); },
        [](QWidget* w) { mk::setEnvironmentAccountUid(w, QStringLiteral("uid-1")); },
    };
    for (const auto& write : writes) {
        for (int round = 0; round < 20; ++round) {
            auto* writer = new QWidget;
            write(writer);
            delete writer;
            QWidget fresh;
            EXPECT_EQ(mk::environmentTheme(&fresh), AppTheme::stellar);
            EXPECT_EQ(mk::environmentAppearanceMode(&fresh), AppearanceMode::medium);
            // The mode alone can't tell an unwritten value from a written medium, since medium is
            // also the default. This asks whether a value is there at all.
            EXPECT_FALSE(mk::hasEnvironmentAppearanceMode(&fresh));
            EXPECT_EQ(mk::environmentAccountUid(&fresh), std::nullopt);
        }
    }

    // A child taken from its writer reads from its new ancestors.
    QWidget root;
    mk::setEnvironmentAppearanceMode(&root, AppearanceMode::dark);
    auto* writer = new QWidget(&root);
    mk::setEnvironmentAppearanceMode(writer, AppearanceMode::light);
    auto* child = new QWidget(writer);
    EXPECT_EQ(mk::environmentAppearanceMode(child), AppearanceMode::light);
    // The child has to move out first, because deleting a widget deletes its children too.
    child->setParent(&root);
    delete writer;
    EXPECT_EQ(mk::environmentAppearanceMode(child), AppearanceMode::dark);
}

TEST(ThemedBackground, PaintsTheEnvironmentsGradientTopToBottom)
{
    QWidget host;
    host.resize(40, 200);
    mk::ThemedBackground::apply(&host);

    // The host is 200 high, so rows 0 and 199 are the first and last of the gradient.
    const auto edges = [&] {
        const QImage image = host.grab().toImage();
        return std::pair(image.pixelColor(20, 0), image.pixelColor(20, 199));
    };
    // Unwritten: stellar, medium.
    auto [top, bottom] = edges();
    EXPECT_EQ(top, mk::colorFromHex(u"1E3A6B"));
    EXPECT_EQ(bottom, mk::colorFromHex(u"1A325E"));

    mk::setEnvironmentAppearanceMode(&host, AppearanceMode::light);
    mk::setEnvironmentTheme(&host, AppTheme::nova);
    std::tie(top, bottom) = edges();
    // The second theme is read in light mode, so this pair differs from the first at both ends.
    EXPECT_EQ(top, QColor(Qt::white));
    EXPECT_EQ(bottom, mk::colorFromHex(u"FFF1F2"));
}

// A widget that stands over others inside the host paints, in every mode,
// just the part of the host's gradient that lies behind it.
TEST(ThemedBackground, AWidgetOverOthersPaintsTheHostsGradientWhereItLies)
{
    QWidget host;
    host.resize(60, 400);
    mk::ThemedBackground::apply(&host);
    auto* inner = new QWidget(&host);
    inner->setGeometry(0, 100, 60, 300);
    auto* over = new QWidget(inner);
    // Inside the host this is at (10, 250): the inner widget starts at y 100 and 150 is added to
    // it. The rectangle grabbed below has to match.
    over->setGeometry(10, 150, 40, 90);
    mk::ThemedBackground::applyAs(over, &host);
    for (const AppearanceMode mode : {AppearanceMode::dark, AppearanceMode::medium, AppearanceMode::light}) {
        mk::setEnvironmentAppearanceMode(&host, mode);
        // The widget is hidden so that the grab shows the host's own gradient at that place. A
        // widget that fitted the whole gradient into its 90 rows, instead of taking its part of
        // the host's 400, would then differ.
        over->hide();
        const QImage behind = host.grab(QRect(10, 250, 40, 90)).toImage().convertToFormat(QImage::Format_RGB32);
        over->show();
        // Both images are brought to one pixel format, since images in different formats do not
        // compare as equal.
        const QImage drawn = over->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(drawn == behind) << int(mode);
    }
}

} // namespace
