// Rules, texts and forms that have one home in the shipped sources: a copy
// written again elsewhere is how two screens come to differ.
#include "support/SourceScan.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

void expectNoHits(const QStringList& hits)
{
    for (const QString& hit : hits)
        ADD_FAILURE() << "written outside its home: " << hit.toStdString();
}

TEST(OneHome, ATaskRefusalIsWordedOnlyWithTheRights)
{
    for (const char* sentence : {"You don't have permission to add tasks to this project.",
                                 "You don't have permission to edit tasks in this project.",
                                 "You don't have permission to delete tasks in this project."}) {
        SCOPED_TRACE(sentence);
        expectNoHits(quotedOutside(QString::fromUtf8(sentence), {QStringLiteral("store/TaskRights.cpp")}));
    }
}

TEST(OneHome, APriorityIsNamedOnlyByItsType)
{
    // "Medium" is also an appearance mode's name.
    for (const char* name : {"High", "Medium", "Low"}) {
        SCOPED_TRACE(name);
        expectNoHits(quotedOutside(QString::fromLatin1(name), {QStringLiteral("models/TaskPriority.h"),
                                                               QStringLiteral("ui/theme/AppearanceMode.cpp")}));
    }
}

TEST(OneHome, OneFormOfEachSharedPiece)
{
    const struct {
        const char* what;
        const char* pattern;
        QStringList homes;
    } rules[] = {
        // Qt's own hex text rounds each channel where colorToHex truncates.
        {"a colour's hex text", R"(QColor::HexRgb\b)", {QStringLiteral("ui/theme/HexColor.cpp")}},
        {"the cache of drawn items' interfaces",
         R"(\bregisterAccessibleInterface\s*\()",
         {QStringLiteral("ui/components/CachedChildrenAccessible.cpp")}},
    };
    for (const auto& rule : rules) {
        SCOPED_TRACE(rule.what);
        expectNoHits(linesMatching(QRegularExpression(QString::fromLatin1(rule.pattern)), rule.homes));
    }
}

TEST(OneHome, TheDataSafetyNoticesShareOneBuilder)
{
    QStringList titles;
    for (const QString& hit : linesMatching(QRegularExpression(QStringLiteral(R"(\bmessageText\s*=)"))))
        if (hit.startsWith(QLatin1String("app/DataSafetyNotices.cpp:")))
            titles << hit;
    EXPECT_EQ(titles.size(), 1) << titles.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace mk::test
