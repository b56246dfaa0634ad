#include "testkit/platform/RecordingDesktop.h"
#include "ui/components/SystemDesktop.h"

#include <QColor>
#include <gtest/gtest.h>

using mk::RecordingDesktop;
using mk::SaveFileRequest;

TEST(RecordingDesktop, RecordsSaveRequestsAndAnswersAsPreset)
{
    RecordingDesktop desktop;
    const SaveFileRequest request{QStringLiteral("Export"), QStringLiteral("tasks.csv"),
                                  {QStringLiteral("CSV files (*.csv)")}, nullptr};

    EXPECT_EQ(desktop.chooseSaveFile(request), std::nullopt); // cancelled by default
    desktop.setSaveAnswer(QStringLiteral("/tmp/out.csv"));
    EXPECT_EQ(desktop.chooseSaveFile(request), QStringLiteral("/tmp/out.csv"));
    ASSERT_EQ(desktop.saveRequests().size(), 2);
    EXPECT_EQ(desktop.saveRequests().at(1), request);
}

TEST(RecordingDesktop, RecordsUrlsAndSharesThroughItsOwnClipboard)
{
    RecordingDesktop desktop;
    EXPECT_TRUE(desktop.openUrl(QUrl(QStringLiteral("https://example.com/a"))));
    desktop.setOpenUrlResult(false);
    EXPECT_FALSE(desktop.openUrl(QUrl(QStringLiteral("mailto:a@example.com"))));
    EXPECT_EQ(desktop.openedUrls().size(), 2);

    desktop.share(QStringLiteral("invite link"));
    EXPECT_EQ(desktop.sharedTexts(), QStringList{QStringLiteral("invite link")});
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("invite link"));
}

TEST(SystemDesktop, ClipboardCarriesTextAndImages)
{
    mk::SystemDesktop desktop;
    desktop.setClipboardText(QStringLiteral("copied ✓"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("copied ✓"));
    desktop.share(QStringLiteral("shared"));
    EXPECT_EQ(desktop.clipboardText(), QStringLiteral("shared"));

    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    desktop.setClipboardImage(image);
    const QImage back = desktop.clipboardImage();
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(1, 1), QColor(10, 20, 30));
    EXPECT_FALSE(desktop.openUrl(QUrl()));
}
