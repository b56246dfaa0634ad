/*
 * Checks the smart input reference data against fixed counts and sample texts, then checks that
 * the sheet built from it shows the same keywords, descriptions and tips in the same order. The
 * sheet is read through the object names of its labels, so renaming those would make the collected
 * lists come back empty. The last part switches the appearance mode on the host and expects the
 * rows in new colours.
 */
#include "support/AccessibleTree.h"
#include "support/QtPrinters.h"
#include "ui/inputbar/SmartInputReference.h"
#include "ui/inputbar/SmartInputReferenceView.h"
#include "ui/theme/ThemeEnvironment.h"

#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// Collects the texts of the labels below root that have this object name, at any depth, in the
// order findChildren returns them.
QStringList texts(const QWidget& root, const QString& name)
{
    QStringList out;
    for (QLabel* l : root.findChildren<QLabel*>(name))
        out << l->text();
    return out;
}

TEST(SmartInputReference, SectionsHoldTheirItemsInOrder)
{
    const auto& sections = smartInputReferenceSections();
    ASSERT_EQ(sections.size(), 5);
    // Holds the title, the emoji in UTF-16 and the number of items. Most of these emoji take two
    // code units, which fromUtf16 joins into one character.
    const std::tuple<const char*, const char16_t*, int> expected[] = {{"Dates", u"\U0001F4C5", 16},
                                                                      {"Times", u"\u23F0", 2},
                                                                      {"Recurring", u"\U0001F504", 11},
                                                                      {"Priority", u"\U0001F534", 2},
                                                                      {"Projects", u"\U0001F4C1", 2}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(sections[i].title, QString::fromUtf8(std::get<0>(expected[i])));
        EXPECT_EQ(sections[i].emoji, QString::fromUtf16(std::get<1>(expected[i])));
        EXPECT_EQ(sections[i].items.size(), std::get<2>(expected[i])) << sections[i].title.toStdString();
    }
    EXPECT_EQ(sections[0].items[2].keyword, QStringLiteral("monday / mon ... sunday / sun"));
    EXPECT_EQ(sections[2].items[10].description, QStringLiteral("Yearly on a specific date"));
    const QString quoted = sections[4].items[1].keyword;
    EXPECT_EQ(quoted, QStringLiteral("#\"Multi Word Project\""));
    // 18 characters of name, two quotes and the hash make 21.
    EXPECT_EQ(quoted.size(), 21);
    ASSERT_EQ(smartInputReferenceTips().size(), 5);
    EXPECT_TRUE(smartInputReferenceTips()[3].contains(QStringLiteral("break it \u2014 retype")));
}

TEST(SmartInputReferenceView, ShowsEveryRowAndTipAsPlainText)
{
    QWidget host;
    setEnvironmentAppearanceMode(&host, AppearanceMode::light);
    auto* sheet = new SmartInputReferenceView(&host);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Smart Input"));

    QStringList keywords, descriptions;
    for (const auto& section : smartInputReferenceSections())
        for (const auto& item : section.items) {
            keywords << item.keyword;
            descriptions << item.description;
        }
    EXPECT_EQ(texts(*sheet, QStringLiteral("smartInputReferenceKeyword")), keywords);
    EXPECT_EQ(texts(*sheet, QStringLiteral("smartInputReferenceDescription")), descriptions);
    EXPECT_EQ(texts(*sheet, QStringLiteral("smartInputReferenceTip")), smartInputReferenceTips());
    EXPECT_EQ(sheet->findChildren<QWidget*>(QStringLiteral("smartInputReferenceSection")).size(), 5);
    sheet->show();
    EXPECT_TRUE(heardInWords(sheet));
    // A QLabel left on its default format guesses whether its text is markup; plain text shows the
    // characters as written.
    for (QLabel* l : sheet->findChildren<QLabel*>())
        EXPECT_EQ(l->textFormat(), Qt::PlainText);

    // A mode change redraws the rows in the new colours.
    QLabel* first = sheet->findChildren<QLabel*>(QStringLiteral("smartInputReferenceKeyword")).first();
    const QString lightStyle = first->styleSheet();
    setEnvironmentAppearanceMode(&host, AppearanceMode::medium);
    QCoreApplication::processEvents();
    // The redraw may have replaced the labels during the event loop turn, so the label is looked
    // up again before it is used.
    first = sheet->findChildren<QLabel*>(QStringLiteral("smartInputReferenceKeyword")).first();
    EXPECT_NE(first->styleSheet(), lightStyle);
    EXPECT_TRUE(first->styleSheet().contains(QStringLiteral("rgba(255,255,255,1)")));
}

} // namespace
} // namespace mk::test
