/*
 * Seals a short text under a secret and a purpose, then checks that the same pair opens it and
 * that changing either input or the box makes opening fail with an empty result.
 */
#include "platform/SealedBox.h"

#include <gtest/gtest.h>

using mk::SealedBox;

TEST(SealedBoxTest, OnlyTheSameSecretAndPurposeOpenAnUnalteredBox)
{
    const QByteArray secret = "a refresh token of thirty-two random bytes";
    const auto box = SealedBox::seal(secret, "purpose", "the next token");
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->contains("the next token"));
    EXPECT_EQ(SealedBox::open(secret, "purpose", *box), QByteArray("the next token"));
    EXPECT_NE(SealedBox::seal(secret, "purpose", "the next token"), box) << "every box has a nonce of its own";

    QByteArray altered = *box;
    // Flips the lowest bit of the middle byte. The length stays the same, so the change has to be
    // detected from the content.
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 1);
    struct Case {
        const char* name;
        QByteArray secret;
        QByteArray purpose;
        QByteArray box;
    };
    for (const Case& c : {Case{"another secret", secret + "x", "purpose", *box},
                          Case{"another purpose", secret, "other", *box}, Case{"altered", secret, "purpose", altered},
                          Case{"cut short", secret, "purpose", box->left(20)}, Case{"empty", secret, "purpose", {}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SealedBox::open(c.secret, c.purpose, c.box));
    }
}
