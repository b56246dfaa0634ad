#include "ui/theme/ThemeEnvironment.h"
#include "ui/today/TodayTitleToggle.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The Inbox title over a host of its own, in a mode.
struct Title {
    explicit Title(AppearanceMode mode) : button(new TodayTitleButton(QStringLiteral("Inbox"), &host))
    {
        setEnvironmentAppearanceMode(&host, mode);
    }
    QImage drawn() const { return button->grab().toImage(); }

    QWidget host;
    TodayTitleButton* button;
};

// Every frame of the bounce, and the badge at rest after it, shows the count
// and the colours of that moment, whatever frames came before: a count, or a
// mode, changed while the badge bounces is drawn as a badge that never
// showed the old one.
TEST(TodayTitleBadge, EachFrameOfTheBounceShowsTheCountAndColoursOfItsMoment)
{
    struct Case {
        int count;
        AppearanceMode mode;
        int laterCount;
        AppearanceMode laterMode;
    };
    for (const Case& c : {Case{3, AppearanceMode::dark, 4, AppearanceMode::dark},
                          Case{3, AppearanceMode::dark, 13, AppearanceMode::dark},
                          Case{13, AppearanceMode::dark, 3, AppearanceMode::dark},
                          Case{3, AppearanceMode::dark, 3, AppearanceMode::light},
                          Case{7, AppearanceMode::medium, 8, AppearanceMode::light}}) {
        SCOPED_TRACE(c.count * 100 + c.laterCount);
        for (const qreal scale : {1.2, 1.31, 0.97}) {
            SCOPED_TRACE(scale);
            Title bounced(c.mode);
            bounced.button->setBadge(c.count);
            bounced.button->setBadgeScale(1.1);
            bounced.drawn();
            bounced.button->setBadgeScale(scale);
            bounced.drawn();
            bounced.button->setBadge(c.laterCount);
            setEnvironmentAppearanceMode(&bounced.host, c.laterMode);

            Title fresh(c.laterMode);
            fresh.button->setBadge(c.laterCount);
            fresh.button->setBadgeScale(scale);
            EXPECT_EQ(bounced.button->sizeHint(), fresh.button->sizeHint());
            EXPECT_TRUE(bounced.drawn() == fresh.drawn());

            // Back at rest, it is drawn as a badge that never bounced.
            bounced.button->setBadgeScale(1);
            Title still(c.laterMode);
            still.button->setBadge(c.laterCount);
            EXPECT_TRUE(bounced.drawn() == still.drawn());
        }
    }
}

} // namespace
} // namespace mk::test
