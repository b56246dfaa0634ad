/*
 * Checks the hashing, random and Base64url helpers in Crypto, and P-256 signing keys. Fixed
 * published vectors pin the exact output where it is known, while freshly generated keys are
 * tested through round trips: sign and verify, export and import. Much of the rest feeds in
 * slightly damaged input, because the decoders and importers are expected to refuse anything that
 * is not exactly well formed by returning an empty result.
 */
#include "platform/Crypto.h"
#include "platform/P256PrivateKey.h"

#include <gtest/gtest.h>

using mk::Crypto;
using mk::P256PrivateKey;
using mk::P256PublicKey;

TEST(Crypto, Sha256MatchesKnownVectors)
{
    EXPECT_EQ(Crypto::sha256("abc").toHex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Crypto::sha256("").toHex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Crypto, Crc32MatchesTheCheckValue)
{
    EXPECT_EQ(Crypto::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crypto::crc32(""), 0u);
}

TEST(Crypto, RandomBytesHaveTheAskedLengthAndDiffer)
{
    const auto a = Crypto::randomBytes(32);
    const auto b = Crypto::randomBytes(32);
    // Both results are dereferenced below, so the test has to stop here if either is empty.
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32);
    EXPECT_NE(*a, *b);
    // Asking for zero bytes succeeds with an empty array; only a negative length is a failure.
    EXPECT_EQ(Crypto::randomBytes(0), QByteArray());
    EXPECT_FALSE(Crypto::randomBytes(-1));
}

TEST(Crypto, Base64UrlEncodesWithoutPadding)
{
    // The inputs cover each remainder of three bytes: one left over gives two characters, two give
    // three. In the last row the bits of fb ff split into 62, 63 and 60, which are '-', '_' and
    // '8'.
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"f", "Zg"},
        {"fo", "Zm8"},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg"},
        {"fooba", "Zm9vYmE"},
        {"foobar", "Zm9vYmFy"},
        {QByteArray::fromHex("fbff"), "-_8"}, // the two URL-safe characters
    };
    for (const auto& [plain, encoded] : cases) {
        EXPECT_EQ(Crypto::base64UrlEncode(plain), encoded) << plain.toHex().constData();
        EXPECT_EQ(Crypto::base64UrlDecode(encoded), plain) << encoded.constData();
    }
}

TEST(Crypto, Base64UrlDecodeAcceptsPaddingAndRejectsForeignCharacters)
{
    EXPECT_EQ(Crypto::base64UrlDecode("Zg=="), QByteArray("f"));
    EXPECT_EQ(Crypto::base64UrlDecode("Zm8="), QByteArray("fo"));
    // Padding may be left out, but when present it must fill the last group of four exactly, so
    // "Zg=" and "Zg===" both fail. A lone "Z" carries six bits, too few for a byte. The '+' and
    // '/' of ordinary Base64 and any whitespace are refused, not skipped.
    for (const QByteArray bad : {"Zm9v+", "-/8", "Zm 9v", "Zm9v\n", "Z", "Zg=", "Zg===", "Zm=9", "Zm9v*", "Zg==="})
        EXPECT_FALSE(Crypto::base64UrlDecode(bad)) << bad.constData();
}

TEST(P256Key, SignaturesVerifyOnlyForTheSignedMessageAndKey)
{
    const auto key = P256PrivateKey::generate();
    ASSERT_TRUE(key);
    const QByteArray message = "header.payload";
    const auto signature = key->sign(message);
    ASSERT_TRUE(signature);
    // The signature is the raw pair r and s at 32 bytes each, not the DER form, whose length
    // varies.
    ASSERT_EQ(signature->size(), 64);
    const P256PublicKey pub = key->publicKey();
    EXPECT_TRUE(pub.verify(message, *signature));

    EXPECT_FALSE(pub.verify("header.payloaD", *signature));
    QByteArray tampered = *signature;
    // Byte 40 lies in the second half, so this changes s and leaves r intact.
    tampered[40] = char(tampered[40] ^ 0x01);
    EXPECT_FALSE(pub.verify(message, tampered));
    EXPECT_FALSE(pub.verify(message, signature->left(63)));
    EXPECT_FALSE(pub.verify(message, *signature + '\0'));
    // This has the right length, but r and s of zero are outside the range ECDSA allows.
    EXPECT_FALSE(pub.verify(message, QByteArray(64, '\0')));

    const auto other = P256PrivateKey::generate();
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->publicKey().verify(message, *signature));
}

TEST(P256Key, Pkcs8RoundTripKeepsTheKey)
{
    const auto key = P256PrivateKey::generate();
    ASSERT_TRUE(key);
    const QByteArray der = key->toPkcs8Der();
    ASSERT_FALSE(der.isEmpty());
    // 0x30 is the DER tag of a SEQUENCE, the outer element of a PKCS#8 key.
    EXPECT_EQ(der[0], '\x30');

    const auto restored = P256PrivateKey::fromPkcs8Der(der);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->toPkcs8Der(), der);
    EXPECT_EQ(restored->publicKey().rawPoint(), key->publicKey().rawPoint());
    const auto signature = restored->sign("m");
    ASSERT_TRUE(signature);
    // The imported key signs and the original's public key verifies, which shows that the private
    // part survived and not just the public point.
    EXPECT_TRUE(key->publicKey().verify("m", *signature));

    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(""));
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der("not a key"));
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(der.left(der.size() - 1)));
    // A complete key followed by one extra byte is refused, so the parser must account for the
    // whole input.
    EXPECT_FALSE(P256PrivateKey::fromPkcs8Der(der + '\0'));
}

TEST(P256Key, MatchesTheRfc6979Vector)
{
    // RFC 6979 A.2.5: the P-256 key, its public point, and the SHA-256
    // signature of "sample". The key goes in as a minimal PrivateKeyInfo
    // without the optional public key, which libcrypto derives.
    const QByteArray d = QByteArray::fromHex("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
    // The private key value comes last in the structure, so appending d completes it.
    const QByteArray der =
        QByteArray::fromHex("3041020100301306072a8648ce3d020106082a8648ce3d030107042730250201010420") + d;
    const auto key = P256PrivateKey::fromPkcs8Der(der);
    ASSERT_TRUE(key);
    EXPECT_EQ(key->publicKey().rawPoint().toHex().toUpper(),
              "04"
              "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
              "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
    const QByteArray signature = QByteArray::fromHex(
        "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716"
        "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8");
    // Only verification is held to the vector. ECDSA signatures may differ from run to run when
    // the nonce is random, so sign() is not expected to reproduce these bytes.
    EXPECT_TRUE(key->publicKey().verify("sample", signature));
    // Swapping the halves shows that the order, r before s, matters.
    EXPECT_FALSE(key->publicKey().verify("sample", signature.mid(32) + signature.left(32)));
}

TEST(P256Key, PublicPointRoundTripAndValidation)
{
    const auto key = P256PrivateKey::generate();
    ASSERT_TRUE(key);
    const QByteArray point = key->publicKey().rawPoint();
    // One tag byte and two coordinates of 32 bytes; the tag 04 marks an uncompressed point.
    ASSERT_EQ(point.size(), 65);
    EXPECT_EQ(point[0], '\x04');

    const auto imported = P256PublicKey::fromRawPoint(point);
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->rawPoint(), point);
    const auto signature = key->sign("m");
    ASSERT_TRUE(signature);
    EXPECT_TRUE(imported->verify("m", *signature));

    QByteArray offCurve = point;
    // Changing the lowest bit of y while keeping x moves the point off the curve, so the length
    // and tag are right and only the curve check can catch it.
    offCurve[64] = char(offCurve[64] ^ 0x01);
    QByteArray compressedTag = point;
    // Tag 02 announces a compressed point, which is 33 bytes long, so it contradicts the length of
    // 65.
    compressedTag[0] = '\x02';
    for (const QByteArray& bad : {offCurve, compressedTag, point.left(64), point + '\0', QByteArray(65, '\0')})
        EXPECT_FALSE(P256PublicKey::fromRawPoint(bad)) << bad.toHex().constData();
}
