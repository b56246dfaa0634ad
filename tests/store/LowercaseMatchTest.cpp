/*
 * Checks case-insensitive text search, with and without a FoldedTexts store that keeps lower-cased
 * forms between calls. Both ways must give the same answer, and a kept form must not answer for a
 * text that has since changed.
 */
#include "store/FoldedTexts.h"
#include "store/LowercaseMatch.h"

#include <gtest/gtest.h>

using namespace mk;

TEST(LowercaseMatchTest, MatchesTheLowerCasedTextAgainstTheLowerCasedQuery)
{
    struct Case {
        const char* query;
        const char* text;
        bool found;
    };
    const std::vector<Case> cases = {
        {"INVOICE", "remember the invoice", true},
        {"report V2", "Quarterly Report v2", true},
        {"", "anything", true},
        {"", "", true},
        {"longer than text", "short", false},
        {"milk", "Buy mil", false},
        {"ÄPFEL", "grüne äpfel", true},
        {"apfel", "Grüne ÄPFEL", false},
        {"STRASSE", "Hauptstraße", false},
        {"straße", "HAUPTSTRASSE", false},
        {"Ω", "ωmega", true},
        {"@home", "Work @Home", true},
        {"park", "\u212Aing PARK", true},
        {"kin", "\u212Aing", true},
        {"king", "\u212Aong", false},
    };
    FoldedTexts folded;
    for (int pass = 0; pass < 2; ++pass)
        for (const Case& c : cases) {
            const QString text = QString::fromUtf8(c.text);
            EXPECT_EQ(LowercaseMatch(QString::fromUtf8(c.query)).in(text), c.found) << c.query << " in " << c.text;
            // The second pass answers from the folded forms the first kept.
            EXPECT_EQ(LowercaseMatch(QString::fromUtf8(c.query)).in(text, folded), c.found)
                << c.query << " in " << c.text << " (kept folded), pass " << pass;
        }
}

TEST(LowercaseMatchTest, AKeptFoldedFormNeverOutlivesItsText)
{
    FoldedTexts folded;
    const LowercaseMatch match(QStringLiteral("äpfel"));
    QString title = QStringLiteral("Grüne ÄPFEL");
    EXPECT_TRUE(match.in(title, folded));
    // An edit makes a new buffer: the old form must not answer for it.
    title = QStringLiteral("Grüne Birnen");
    EXPECT_FALSE(match.in(title, folded));
    // Trimming the kept forms may cost a new folding but must not change an answer.
    folded.trim(0);
    EXPECT_FALSE(match.in(title, folded));
    EXPECT_TRUE(match.in(QStringLiteral("ÄPFEL ÄPFEL"), folded));
}
