/*
 * Tests the Ed25519 wrapper against a published vector, against altered or wrongly sized input,
 * and with freshly generated keys. The fixed vector pins the byte format of keys and signatures,
 * which a round trip alone could not do.
 */
#include "platform/Ed25519.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// RFC 8032, section 7.1, test 1 (empty message).
const QByteArray kSecret = QByteArray::fromHex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
const QByteArray kPublic = QByteArray::fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
const QByteArray kSignature = QByteArray::fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8"
                                                  "821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");

TEST(Ed25519Test, MatchesTheRfcVector)
{
    // Ed25519 signatures are deterministic, so the exact bytes can be compared.
    EXPECT_EQ(Ed25519::sign(kSecret, QByteArray()), kSignature);
    EXPECT_TRUE(Ed25519::verify(kPublic, QByteArray(), kSignature));
}

TEST(Ed25519Test, RejectsTamperingAndMalformedInput)
{
    QByteArray flipped = kSignature;
    // One flipped bit is enough to make the signature invalid while its length stays right.
    flipped[10] = char(flipped[10] ^ 0x01);
    EXPECT_FALSE(Ed25519::verify(kPublic, QByteArray(), flipped));
    EXPECT_FALSE(Ed25519::verify(kPublic, QByteArray("x"), kSignature));
    // Keys are 32 bytes and signatures 64; input one byte short has to give a plain failure.
    EXPECT_FALSE(Ed25519::verify(kPublic.left(31), QByteArray(), kSignature));
    EXPECT_FALSE(Ed25519::verify(kPublic, QByteArray(), kSignature.left(63)));
    EXPECT_FALSE(Ed25519::sign(kSecret.left(31), QByteArray()));
}

TEST(Ed25519Test, GeneratedPairsSignAndVerify)
{
    const auto pair = Ed25519::generate();
    ASSERT_TRUE(pair);
    const auto signature = Ed25519::sign(pair->privateKey, "release 1.5");
    ASSERT_TRUE(signature);
    EXPECT_TRUE(Ed25519::verify(pair->publicKey, "release 1.5", *signature));
    // The signature is good, but it belongs to another key pair.
    EXPECT_FALSE(Ed25519::verify(kPublic, "release 1.5", *signature));
}

} // namespace
} // namespace mk::test
