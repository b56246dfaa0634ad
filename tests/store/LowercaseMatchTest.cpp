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
    for (const Case& c : cases)
        EXPECT_EQ(LowercaseMatch(QString::fromUtf8(c.query)).in(QString::fromUtf8(c.text)), c.found)
            << c.query << " in " << c.text;
}
