// Words users wrote (names of projects, groups, columns, people) shown in
// menus, buttons and tooltips read exactly as written: no mnemonic eats an
// "&", no markup is rendered, and long names wrap between words.
#include "support/AccessibleTree.h"
#include "support/ParamNames.h"
#include "support/WaitUntil.h"
#include "ui/components/PlainLabel.h"
#include "ui/projects/ProjectListPieces.h"
#include "ui/projects/ProjectRowButton.h"

#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace mk::test {
namespace {

// What a tooltip with this text shows once Qt has decided how to read it.
QString shownToolTip(const QString& toolTip)
{
    QTextDocument doc;
    if (Qt::mightBeRichText(toolTip))
        doc.setHtml(toolTip);
    else
        doc.setPlainText(toolTip);
    return doc.toPlainText();
}

struct ToolTipCase {
    const char* name;
    QString text;
};

MK_PRINT_ROW_AS(ToolTipCase, name)

class PlainToolTipTest : public testing::TestWithParam<ToolTipCase> {};

TEST_P(PlainToolTipTest, ReadsBackAsWritten)
{
    const QString tip = plainToolTip(GetParam().text);
    EXPECT_EQ(shownToolTip(tip), GetParam().text) << tip.toStdString();
}

INSTANTIATE_TEST_SUITE_P(UserText, PlainToolTipTest,
                         testing::Values(ToolTipCase{"plain", QStringLiteral("Remove Bob")},
                                         ToolTipCase{"ampersand", QStringLiteral("Remove R&D team")},
                                         ToolTipCase{"escapedEntity", QStringLiteral("Remove A &amp; B")},
                                         ToolTipCase{"entityThatLooksLikeMarkup", QStringLiteral("Remove 1 &lt; 2")},
                                         ToolTipCase{"heading", QStringLiteral("<h1>Eve</h1>")},
                                         ToolTipCase{"headingAfterWords", QStringLiteral("Remove <h1>Eve</h1>")},
                                         ToolTipCase{"imageAndBreak", QStringLiteral("<img src=x><br>Mallory")},
                                         ToolTipCase{"twoLines",
                                                     QStringLiteral("https://a.example/<b>\nhttps://b.example/")}),
                         [](const testing::TestParamInfo<ToolTipCase>& row) { return std::string(row.param.name); });

TEST(UserText, MnemonicTextKeepsEveryAmpersand)
{
    EXPECT_EQ(literalMnemonicText(QStringLiteral("R&D")), QStringLiteral("R&&D"));
    EXPECT_EQ(literalMnemonicText(QStringLiteral("A && B &")), QStringLiteral("A &&&& B &&"));
    EXPECT_EQ(literalMnemonicText(QStringLiteral("Garden")), QStringLiteral("Garden"));
}

// A clickable group title named "R&D" shows the name and takes no Alt+D.
TEST(UserText, AGroupTitleWithAnAmpersandGetsNoShortcut)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    SectionTitle* title = makeSectionTitleButton(QStringLiteral("R&D"), QStringLiteral("projects_button_group"),
                                                 &window);
    column->addWidget(title);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(title->title(), QStringLiteral("R&D"));
    EXPECT_EQ(title->objectName(), QStringLiteral("projects_button_group"));
    // Heard as the title reads, its ampersand kept.
    EXPECT_EQ(mk::test::spokenName(title), QStringLiteral("R&D"));

    QSignalSpy clicked(title, &QAbstractButton::clicked);
    QTest::keyClick(&window, Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 0);

    title->setTitle(QStringLiteral("Q&A"));
    EXPECT_EQ(title->title(), QStringLiteral("Q&A"));
    QTest::keyClick(&window, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(clicked.count(), 0);
}

// A project name wraps between its words; a word wider than the row alone
// is the only thing broken inside.
TEST(UserText, ProjectNamesWrapBetweenWords)
{
    ProjectRowButton row;
    ProjectRowLook look;
    look.icon = QStringLiteral("folder");
    look.name = QStringLiteral("Quarterly planning for the garden committee");
    row.setLook(look);
    for (const int width : {180, 220, 260, 320}) {
        const QStringList lines = row.nameLines(width);
        ASSERT_GE(lines.size(), 2) << width;
        EXPECT_EQ(lines.join(QString()), look.name) << width;
        // Every break falls after a space: no word is split.
        for (qsizetype i = 0, at = 0; i + 1 < lines.size(); ++i) {
            at += lines[i].size();
            EXPECT_EQ(look.name.at(at - 1), QLatin1Char(' ')) << width << ": " << lines[i].toStdString();
        }
    }

    look.name = QStringLiteral("Supercalifragilisticexpialidociouslylongname project");
    row.setLook(look);
    const QStringList lines = row.nameLines(200);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines.join(QString()), look.name);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("project"))) << lines.last().toStdString();
    EXPECT_GT(row.heightForWidth(200), row.heightForWidth(2000));
}

} // namespace
} // namespace mk::test
