/*
 * Checks a scroll bar style in two ways: by the pixels of a shown page and by calling the style
 * directly on hand-built options. The fixture installs the style for the whole application before
 * each parameterised case and puts one of the former name back afterwards. Each of those cases
 * builds a page through showPage, grabs it as an image and compares sampled pixels with a colour
 * worked out by over, within the tolerance of near. The geometry tests need no window, since they
 * fill a QStyleOptionSlider themselves.
 */
#include "support/ParamNames.h"
#include "ui/components/ThemedScrollBarStyle.h"
#include "ui/theme/ThemeEnvironment.h"

#include "support/WaitUntil.h"
#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

struct BarCase {
    // Also becomes the gtest parameter name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* name;
    AppearanceMode mode;
    // A style sheet on the page, as screens set on their scroll areas.
    const char* pageSheet;
};

// A page of a known colour holding a scroll area with content four times its
// height, under the application style the app installs.
MK_PRINT_ROW_AS(BarCase, name)

class ThemedScrollBarStyleTest : public testing::TestWithParam<BarCase> {
protected:
    void SetUp() override
    {
        // The name is kept, not the pointer, because QApplication owns its style and deletes the
        // old one when another is set.
        m_previousStyle = QApplication::style()->name();
        QApplication::setStyle(new ThemedScrollBarStyle);
    }
    void TearDown() override
    {
        // The page goes first, so none of its widgets lives through the change of style.
        page.reset();
        QApplication::setStyle(QStyleFactory::create(m_previousStyle));
    }

    // The returned bar belongs to the page, so it is valid only until the page is reset or
    // replaced.
    QScrollBar* showPage(AppearanceMode mode, const QString& sheet)
    {
        page = std::make_unique<QWidget>();
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, background);
        page->setPalette(p);
        setEnvironmentAppearanceMode(page.get(), mode);
        auto* layout = new QVBoxLayout(page.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea(page.get());
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setStyleSheet(sheet);
        auto* content = new QWidget;
        content->setMinimumHeight(1200);
        area->setWidget(content);
        layout->addWidget(area);
        page->resize(200, 300);
        page->show();
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return area->verticalScrollBar();
    }

    // Source-over blending onto an opaque colour: a black top at half alpha over a red of 40 gives
    // 20.
    static QColor over(const QColor& top, const QColor& under)
    {
        const double a = top.alphaF();
        return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)),
                                float(top.greenF() * a + under.greenF() * (1 - a)),
                                float(top.blueF() * a + under.blueF() * (1 - a)));
    }

    // Leaves room for rounding in the blend and the painting: 40 against 43 passes, 40 against 44
    // does not.
    static bool near(const QColor& a, const QColor& b)
    {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    }

    const QColor background{40, 90, 160};
    std::unique_ptr<QWidget> page;

private:
    QString m_previousStyle;
};

TEST_P(ThemedScrollBarStyleTest, AThinHandleInTheModesColourAndNoTrackOrArrows)
{
    QScrollBar* bar = showPage(GetParam().mode, QString::fromLatin1(GetParam().pageSheet));
    MK_TRY_VERIFY_WITH_TIMEOUT(bar->isVisible(), 2000);
    EXPECT_EQ(bar->width(), ThemedScrollBarStyle::kExtent);

    // Widget coordinates are used below as pixel positions, which holds at a device pixel ratio of
    // 1.
    const QImage shot = page->grab().toImage();
    const QRect where(bar->mapTo(page.get(), QPoint(0, 0)), bar->size());
    // A quarter of the content shows, so the handle is a quarter of the bar,
    // at the top; below it and beside it, the page shows through.
    const int handleEnd = where.top() + where.height() / 4;
    const QColor handle = over(ThemedScrollBarStyle::handleColor(bar, false, false), background);
    // The middle of the thin handle, which ends two pixels short of the bar's right edge.
    const int handleX = where.right() - 2 - ThemedScrollBarStyle::kHandle / 2;
    EXPECT_TRUE(near(shot.pixelColor(handleX, where.top() + 10), handle))
        << shot.pixelColor(handleX, where.top() + 10).name().toStdString() << " not " << handle.name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(handleX, handleEnd - 8), handle));
    // In turn: just below the handle, near the bar's end, left of the handle, and the bar's top
    // row, which the handle must leave clear.
    for (const QPoint track : {QPoint(handleX, handleEnd + 8), QPoint(handleX, where.bottom() - 2),
                               QPoint(where.left(), where.top() + 10), QPoint(handleX, where.top())})
        EXPECT_TRUE(near(shot.pixelColor(track), background))
            << track.x() << "," << track.y() << " is " << shot.pixelColor(track).name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ThemedScrollBarStyleTest,
    testing::Values(BarCase{"light", AppearanceMode::light, ""}, BarCase{"dark", AppearanceMode::dark, ""},
                    BarCase{"medium", AppearanceMode::medium, ""},
                    BarCase{"underAScrollAreaSheet", AppearanceMode::light,
                            "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"}),
    [](const testing::TestParamInfo<BarCase>& row) { return QString::fromLatin1(row.param.name).toStdString(); });

TEST(ThemedScrollBarGeometryTest, TheHandleSpansTheWholeBarInProportionWithALeastLength)
{
    ThemedScrollBarStyle style;
    QStyleOptionSlider bar;
    bar.orientation = Qt::Vertical;
    bar.rect = QRect(0, 0, ThemedScrollBarStyle::kExtent, 400);
    bar.minimum = 0;
    bar.maximum = 300;
    bar.pageStep = 100;
    bar.sliderPosition = 300;
    // Captures the option by reference, so later changes to it count in later calls.
    auto rect = [&](QStyle::SubControl sc) { return style.subControlRect(QStyle::CC_ScrollBar, &bar, sc); };
    // The range plus one page is 400 units on 400 pixels, so the handle is 100 long and, at
    // position 300, touches the end. That leaves nothing for the page area after it.
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider), QRect(0, 300, ThemedScrollBarStyle::kExtent, 100));
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSubPage), QRect(0, 0, ThemedScrollBarStyle::kExtent, 300));
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarAddPage).isEmpty());
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarAddLine).isEmpty());
    EXPECT_TRUE(rect(QStyle::SC_ScrollBarSubLine).isEmpty());
    // In proportion the handle would be 400 * 100 / 100100, under half a pixel, so the least
    // length applies.
    bar.maximum = 100000;
    bar.sliderPosition = 0;
    EXPECT_EQ(rect(QStyle::SC_ScrollBarSlider).height(), ThemedScrollBarStyle::kMinimumHandleLength);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(5, 10)), QStyle::SC_ScrollBarSlider);
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &bar, QPoint(5, 200)), QStyle::SC_ScrollBarAddPage);
}

// Under the pointer the handle widens towards the content side.
TEST(ThemedScrollBarGeometryTest, TheHandleWidensUnderThePointer)
{
    ThemedScrollBarStyle style;
    QStyleOptionSlider bar;
    bar.orientation = Qt::Vertical;
    bar.rect = QRect(0, 0, ThemedScrollBarStyle::kExtent, 200);
    // With the minimum and position left at 0, the handle covers the upper half of the 200 pixels,
    // so row 50 sampled below lies well inside it.
    bar.maximum = 100;
    bar.pageStep = 100;
    auto inkAt = [&](QStyle::State state, int x) {
        bar.state = state;
        QImage image(bar.rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        style.drawComplexControl(QStyle::CC_ScrollBar, &bar, &p);
        p.end();
        return image.pixelColor(x, 50).alpha() > 0;
    };
    // One column inside the wide handle's left edge, which the thin handle does not reach.
    const int outer = ThemedScrollBarStyle::kExtent - 2 - ThemedScrollBarStyle::kWideHandle + 1;
    EXPECT_FALSE(inkAt(QStyle::State_Enabled, outer));
    EXPECT_TRUE(inkAt(QStyle::State_Enabled | QStyle::State_MouseOver, outer));
    // A column both widths cover, proving that the empty result above comes from a narrower handle
    // and not from nothing being drawn.
    EXPECT_TRUE(inkAt(QStyle::State_Enabled, ThemedScrollBarStyle::kExtent - 4));
}

} // namespace
} // namespace mk::test
