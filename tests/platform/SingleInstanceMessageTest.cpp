// The message a second launch hands to the running one.
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

namespace {

using mk::SingleInstance;

TEST(SingleInstanceMessage, UrlsTravelWholeAndInOrder)
{
    const QStringList urls{QStringLiteral("marrowick://auth/callback?code=c&state=s"),
                           QStringLiteral("marrowick://open/caf\u00e9")};
    const QByteArray message = SingleInstance::encodeMessage(urls);
    EXPECT_EQ(SingleInstance::decodeMessage(message), urls);
    EXPECT_EQ(SingleInstance::decodeMessage(SingleInstance::encodeMessage({})), QStringList());
    // Until its end arrives, a message is not read at all.
    EXPECT_FALSE(SingleInstance::decodeMessage(message.chopped(1)));
}

// Links past the size limit are left out whole: one cut short would be
// opened as another link.
TEST(SingleInstanceMessage, ALinkThatDoesNotFitIsLeftOutNotCut)
{
    const QString first = QStringLiteral("marrowick://open/") + QString(40 * 1024, QLatin1Char('a'));
    const QString second = QStringLiteral("marrowick://auth/callback?code=") + QString(30 * 1024, QLatin1Char('b'));
    const QString third = QStringLiteral("marrowick://open/t");
    const QByteArray message = SingleInstance::encodeMessage({first, second, third});
    EXPECT_LE(message.size(), SingleInstance::kMaxMessageBytes + 1);
    EXPECT_EQ(SingleInstance::decodeMessage(message), QStringList{first});
}

} // namespace
