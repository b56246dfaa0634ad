/*
 * Checks the pieces of the sign-in proof: the PKCE verifier and challenge, the random strings, and
 * the Base64 readers and writer. Two decoders are held to different rules: the account client's
 * accepts both alphabets and incomplete padding, while the one in Crypto refuses them. Cases they
 * share, such as aGk for hi, keep the two in step where they should agree.
 */
#include "account/Base64URL.h"
#include "account/PKCE.h"
#include "account/SecureRandom.h"
#include "platform/Crypto.h"
#include "support/ParamNames.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace {

TEST(PKCE, MatchesRfc7636AppendixB)
{
    const mk::PKCE pkce = mk::PKCE::fromVerifier(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
    EXPECT_EQ(pkce.codeChallenge, QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
    EXPECT_EQ(pkce.codeChallengeMethod, QStringLiteral("S256"));
}

TEST(PKCE, GeneratedVerifiersAreFreshUrlSafe43Characters)
{
    // 43 characters are what 32 bytes take without padding: 256 bits at 6 bits each, rounded up.
    static const QRegularExpression urlSafe(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    const mk::PKCE a = mk::PKCE::generate();
    const mk::PKCE b = mk::PKCE::generate();
    EXPECT_TRUE(urlSafe.match(a.codeVerifier).hasMatch());
    EXPECT_NE(a.codeVerifier, b.codeVerifier);
    // The challenge depends on the verifier alone, so rebuilding from the verifier gives an equal
    // value.
    EXPECT_EQ(mk::PKCE::fromVerifier(a.codeVerifier), a);
}

TEST(SecureRandom, LengthsFollowTheByteCount)
{
    EXPECT_EQ(mk::SecureRandom::urlSafeString(0), QString());
    // 16 bytes are 128 bits, which need 22 characters of 6 bits.
    EXPECT_EQ(mk::SecureRandom::urlSafeString(16).size(), 22);
    EXPECT_EQ(mk::SecureRandom::urlSafeString(32).size(), 43);
    EXPECT_NE(mk::SecureRandom::urlSafeString(16), mk::SecureRandom::urlSafeString(16));
    EXPECT_EQ(mk::Crypto::base64UrlDecode("aGk"), QByteArray("hi"));
    EXPECT_EQ(mk::Crypto::base64UrlDecode("aGk="), QByteArray("hi"));
    EXPECT_FALSE(mk::Crypto::base64UrlDecode("a Gk").has_value());
}

struct DecodeCase {
    const char* name;
    QByteArray text;
    // Empty means the text is refused, which differs from text that decodes to no bytes.
    std::optional<QByteArray> bytes;
};

MK_PRINT_ROW_AS(DecodeCase, name)

class Base64URLDecodeTest : public ::testing::TestWithParam<DecodeCase> {};

// Read back as the account client's other platforms read it: both alphabets,
// with or without padding.
TEST_P(Base64URLDecodeTest, ReadsWhatTheAccountClientWrites)
{
    EXPECT_EQ(mk::Base64URL::decoded(GetParam().text), GetParam().bytes);
}

// Zg= lacks one of its two padding characters and is still read, but a third one, or padding
// before other text, is refused. In aGkaG the fifth character stands alone with 6 bits, too few
// for a byte.
INSTANTIATE_TEST_SUITE_P(Texts, Base64URLDecodeTest,
                         ::testing::Values(DecodeCase{"Unpadded", "aGk", QByteArray("hi")},
                                           DecodeCase{"Padded", "aGk=", QByteArray("hi")},
                                           DecodeCase{"ShortOfPadding", "Zg=", QByteArray("f")},
                                           DecodeCase{"UrlAlphabet", "-_8", QByteArray("\xfb\xff")},
                                           DecodeCase{"StandardAlphabet", "+/8=", QByteArray("\xfb\xff")},
                                           DecodeCase{"Empty", "", QByteArray()},
                                           DecodeCase{"Space", "a Gk", std::nullopt},
                                           DecodeCase{"TooMuchPadding", "Zg===", std::nullopt},
                                           DecodeCase{"PaddingInside", "Zg=a", std::nullopt},
                                           DecodeCase{"OneCharacterOver", "aGkaG", std::nullopt}),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(Base64URL, EncodesWithoutPaddingInTheUrlAlphabet)
{
    // These bytes split into the 6-bit values 62, 63 and 60. The first two are where the alphabets
    // differ, so they show that - and _ are written and not + and /.
    EXPECT_EQ(mk::Base64URL::encodedString(QByteArray("\xfb\xff")), QByteArray("-_8"));
    EXPECT_EQ(mk::Base64URL::encodedString(QByteArray("f")), QByteArray("Zg"));
}

// The strict decoder stays where tokens and proofs are checked.
TEST(Base64URL, TheServersDecoderStaysStrict)
{
    EXPECT_FALSE(mk::Crypto::base64UrlDecode("+/8=").has_value());
    // Padding that is complete, as in aGk=, is accepted by this decoder too; only the incomplete
    // form is refused.
    EXPECT_FALSE(mk::Crypto::base64UrlDecode("Zg=").has_value());
}

} // namespace
