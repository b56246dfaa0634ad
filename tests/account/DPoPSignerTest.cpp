/*
 * Tests the signer that proves possession of a device key with signed DPoP tokens. The tests take
 * proofs apart and check exact bytes, claims and signature, then follow the key through its store:
 * kept across reopening, replaced when damaged, and held in memory when the store refuses. The
 * table at the end covers the conversion of ECDSA signatures from DER to the fixed-width form that
 * JOSE uses. A fake clock fixes the time, so the claims can be matched against literal text.
 */
#include "AccountTestKit.h"

#include "account/CorvaneError.h"
#include "account/DPoPSigner.h"
#include "platform/Clock.h"
#include "platform/Crypto.h"
#include "platform/FileSecureStorage.h"
#include "platform/P256PublicKey.h"
#include "testkit/platform/FakeClock.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using mk::DPoPSigner;

namespace {

// A proof split at its dots. The first three fields are decoded; signingInput keeps the first two
// parts in their encoded form with the dot, because the signature covers that text and not the
// decoded JSON.
struct Proof {
    QByteArray header;
    QByteArray claims;
    QByteArray signature;
    QByteArray signingInput;
};

Proof split(const QString& proof)
{
    const QList<QByteArray> parts = proof.toLatin1().split('.');
    EXPECT_EQ(parts.size(), 3);
    return {*mk::Crypto::base64UrlDecode(parts[0]), *mk::Crypto::base64UrlDecode(parts[1]),
            *mk::Crypto::base64UrlDecode(parts[2]), parts[0] + '.' + parts[1]};
}

class DPoPSignerTest : public ::testing::Test {
protected:
    // The .75 shows that iat is cut to whole seconds: rounding would give 1767225601 instead of
    // the expected 1767225600.
    mk::FakeClock clock{mk::Timestamp::fromSeconds(1'767'225'600.75)};
    mk::MemorySecureStorage secrets;
};

TEST_F(DPoPSignerTest, ProofBytesAreSortedCompactAndSigned)
{
    const auto signer = DPoPSigner::create(&secrets, clock);
    const QString token = QStringLiteral("cas_token");
    // The input is untidy on purpose: htu must lose the query and fragment but keep the port, and
    // htm must come out in upper case.
    const Proof p = split(
        signer->generateProof(QUrl("http://127.0.0.1:8080/api/app-data-token?x=1#frag"), "post", token));

    const QMap<QString, QString>& jwk = signer->publicJWK();
    EXPECT_EQ(p.header, QString::fromLatin1(
                            R"({"alg":"ES256","jwk":{"crv":"P-256","kty":"EC","x":"%1","y":"%2"},"typ":"dpop+jwt"})")
                            .arg(jwk["x"], jwk["y"])
                            .toLatin1());
    const QByteArray ath = mk::Crypto::base64UrlEncode(mk::Crypto::sha256(token.toUtf8()));
    // A SHA-256 digest has 32 bytes, which is 43 characters in base64url without padding.
    EXPECT_EQ(ath.size(), 43);
    // Key order and the absence of spaces are part of the match. The 22 characters of jti
    // correspond to 16 bytes.
    static const QRegularExpression shape(QString::fromLatin1(
        R"re(^\{"ath":"([A-Za-z0-9_-]{43})","htm":"POST","htu":"http://127.0.0.1:8080/api/app-data-token","iat":1767225600,"jti":"[A-Za-z0-9_-]{22}"\}$)re"));
    const auto match = shape.match(QString::fromLatin1(p.claims));
    ASSERT_TRUE(match.hasMatch()) << p.claims.toStdString();
    EXPECT_EQ(match.captured(1).toLatin1(), ath);

    // An uncompressed point is the byte 0x04 followed by x and y, 65 bytes in all for P-256.
    // Rebuilding it from the published JWK proves that this key, and no other, checks the
    // signature.
    QByteArray point("\x04", 1);
    point += *mk::Crypto::base64UrlDecode(jwk["x"].toLatin1());
    point += *mk::Crypto::base64UrlDecode(jwk["y"].toLatin1());
    const auto publicKey = mk::P256PublicKey::fromRawPoint(point);
    ASSERT_TRUE(publicKey.has_value());
    EXPECT_TRUE(publicKey->verify(p.signingInput, p.signature));
}

TEST_F(DPoPSignerTest, WithoutATokenThereIsNoAthAndJtiIsFresh)
{
    const auto signer = DPoPSigner::create(&secrets, clock);
    const QUrl url("https://id.test/a/b");
    const nlohmann::json a = nlohmann::json::parse(
        split(signer->generateProof(url, "GET", std::nullopt)).claims.toStdString());
    const nlohmann::json b = nlohmann::json::parse(
        split(signer->generateProof(url, "GET", std::nullopt)).claims.toStdString());
    EXPECT_FALSE(a.contains("ath"));
    // The four are htm, htu, iat and jti; the clock stands still, so jti alone tells the two
    // proofs apart.
    EXPECT_EQ(a.size(), 4u);
    EXPECT_NE(a["jti"], b["jti"]);
    EXPECT_EQ(a["htu"], "https://id.test/a/b");
    // A null QString inside the optional still counts as a token, so its hash is written; only
    // nullopt leaves ath out.
    EXPECT_TRUE(split(signer->generateProof(url, "GET", QString())).claims.startsWith("{\"ath\":"));
}

TEST_F(DPoPSignerTest, ThumbprintIsRfc7638AndStableOverOneFileStore)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Outlives the inner scope, so that the first store and signer are gone before the directory
    // is opened again.
    QString thumbprint;
    {
        mk::FileSecureStorage files(dir.path());
        const auto signer = DPoPSigner::create(&files, clock);
        EXPECT_EQ(signer->backend(), DPoPSigner::Backend::SecureStorageKey);
        thumbprint = signer->jktThumbprint();
        const QMap<QString, QString>& jwk = signer->publicJWK();
        // RFC 7638 hashes only the required members, in alphabetical order and without spaces. An
        // extra member or space would change the thumbprint.
        const QByteArray canonical =
            QString::fromLatin1(R"({"crv":"P-256","kty":"EC","x":"%1","y":"%2"})").arg(jwk["x"], jwk["y"]).toUtf8();
        EXPECT_EQ(thumbprint.toLatin1(), mk::Crypto::base64UrlEncode(mk::Crypto::sha256(canonical)));
        EXPECT_EQ(thumbprint.size(), 43);
    }
    mk::FileSecureStorage reopened(dir.path());
    EXPECT_EQ(DPoPSigner::create(&reopened, clock)->jktThumbprint(), thumbprint);
}

TEST_F(DPoPSignerTest, FallsBackToAKeyInMemory)
{
    mk::test::FlakySecureStorage refusing;
    // A new key that cannot be stored lives only in its signer, so each create() gives another
    // thumbprint, though proofs can still be made. A null store leads to the same backend.
    refusing.failWrites = true;
    const auto a = DPoPSigner::create(&refusing, clock);
    const auto b = DPoPSigner::create(&refusing, clock);
    EXPECT_EQ(a->backend(), DPoPSigner::Backend::Ephemeral);
    EXPECT_NE(a->jktThumbprint(), b->jktThumbprint());
    EXPECT_FALSE(a->generateProof(QUrl("https://id.test/x"), "POST", QStringLiteral("t")).isEmpty());
    EXPECT_EQ(DPoPSigner::create(nullptr, clock)->backend(), DPoPSigner::Backend::Ephemeral);
}

// A keyring that cannot be read now may hold the key sessions are bound to.
TEST_F(DPoPSignerTest, AnUnreadableStoreIsNotOverwrittenButADamagedKeyIsReplaced)
{
    mk::test::FlakySecureStorage flaky;
    const QString stored = DPoPSigner::create(&flaky, clock)->jktThumbprint();
    flaky.failReads = true;
    const int writes = flaky.writes;
    EXPECT_EQ(DPoPSigner::create(&flaky, clock)->backend(), DPoPSigner::Backend::Ephemeral);
    EXPECT_EQ(flaky.writes, writes);
    flaky.failReads = false;
    // Once reads work again the first key is back, which shows that the fallback signer left it
    // untouched.
    EXPECT_EQ(DPoPSigner::create(&flaky, clock)->jktThumbprint(), stored);

    // This item can be read but is no key, so nothing usable is lost by replacing it. The second
    // create() then finds the replacement in the store.
    flaky.inner.set(DPoPSigner::kDeviceKeyTag, DPoPSigner::kDeviceKeyAccount, "not a key");
    const auto replaced = DPoPSigner::create(&flaky, clock);
    EXPECT_EQ(replaced->backend(), DPoPSigner::Backend::SecureStorageKey);
    EXPECT_EQ(DPoPSigner::create(&flaky, clock)->jktThumbprint(), replaced->jktThumbprint());
}

TEST(DPoPSignerJwk, RejectsAnythingButAnUncompressedPoint)
{
    // The first value has the right leading byte but is one byte short of 65; the second has the
    // right length but the wrong leading byte.
    for (const QByteArray& bad : {QByteArray(64, '\x04'), QByteArray(65, '\x02')}) {
        try {
            DPoPSigner::publicJWK(bad);
            ADD_FAILURE();
        } catch (const mk::CorvaneError& e) {
            EXPECT_EQ(e, mk::CorvaneError::dpopUnavailable("public_key_format"));
        }
    }
}

// Without jose the input must be refused, and reason is the expected payload of the error; rows
// that succeed leave it empty.
struct DerCase {
    const char* name;
    QByteArray der;
    std::optional<QByteArray> jose;
    const char* reason = "";
};

void PrintTo(const DerCase& c, std::ostream* os)
{
    *os << c.name;
}

QByteArray bytes(int count, char value)
{
    return QByteArray(count, value);
}
// Writes a DER INTEGER with a one-byte length, which holds only for content under 128 bytes: 32
// bytes of content start with 02 20.
QByteArray integer(const QByteArray& content)
{
    return QByteArray("\x02", 1) + char(content.size()) + content;
}

class DerToJose : public ::testing::TestWithParam<DerCase> {};

TEST_P(DerToJose, Converts)
{
    const DerCase& c = GetParam();
    try {
        // 32 is the width of r and of s, so a good result has 64 bytes whatever the lengths in the
        // DER.
        const QByteArray out = DPoPSigner::derToJoseECDSA(c.der, 32);
        ASSERT_TRUE(c.jose.has_value()) << "accepted";
        EXPECT_EQ(out.toHex(), c.jose->toHex());
    } catch (const mk::CorvaneError& e) {
        ASSERT_FALSE(c.jose.has_value()) << e.what();
        EXPECT_EQ(e, mk::CorvaneError::dpopUnavailable(c.reason));
    }
}

// Uses a one-byte length as well: two 32-byte integers take 2 x 34 = 68 bytes, which still fits.
QByteArray sequence(const QByteArray& body)
{
    return QByteArray("\x30", 1) + char(body.size()) + body;
}

// DER integers are signed and minimal, JOSE halves are fixed at 32 bytes. A value starting with
// 0x81 has its top bit set, so DER puts a zero byte in front and the 33 bytes must shrink to 32; a
// 31-byte value gets a zero on the left. The truncated rows must end in an error before a byte
// past the end is read.
INSTANTIATE_TEST_SUITE_P(
    Table, DerToJose,
    ::testing::Values(
        DerCase{"exact", sequence(integer(bytes(32, '\x11')) + integer(bytes(32, '\x22'))),
                bytes(32, '\x11') + bytes(32, '\x22')},
        DerCase{"leadingZeroDropped",
                sequence(integer(QByteArray(1, '\0') + bytes(32, '\x81')) + integer(bytes(32, '\x22'))),
                bytes(32, '\x81') + bytes(32, '\x22')},
        DerCase{"shortPadded", sequence(integer(bytes(31, '\x11')) + integer(bytes(32, '\x22'))),
                QByteArray(1, '\0') + bytes(31, '\x11') + bytes(32, '\x22')},
        DerCase{"longFormLength",
                QByteArray("\x30\x81\x45", 3) + integer(QByteArray(1, '\0') + bytes(32, '\x81')) +
                    integer(QByteArray(1, '\0') + bytes(32, '\x82')),
                bytes(32, '\x81') + bytes(32, '\x82')},
        DerCase{"twoBytes", QByteArray("\x30\x00", 2), std::nullopt, "der_not_sequence"},
        DerCase{"set", QByteArray("\x31\x06\x02\x01\x01\x02\x01\x01", 8), std::nullopt, "der_not_sequence"},
        DerCase{"bitString", QByteArray("\x30\x06\x03\x01\x01\x02\x01\x01", 8), std::nullopt, "der_not_integer"},
        DerCase{"missingS", QByteArray("\x30\x03\x02\x01\x01", 5), std::nullopt, "der_not_integer"},
        DerCase{"contentPastEnd", QByteArray("\x30\x06\x02\x20\x01", 5), std::nullopt, "der_truncated"},
        DerCase{"lengthBytesPastEnd", QByteArray("\x30\x06\x02\x84\x01", 5), std::nullopt, "der_truncated"},
        DerCase{"sequenceLengthPastEnd", QByteArray("\x30\x84\x01", 3), std::nullopt, "der_truncated"}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

} // namespace
