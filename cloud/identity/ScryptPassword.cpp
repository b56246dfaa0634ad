/*
 * Turns passwords into self-describing scrypt records and checks passwords against them. hash()
 * draws a new salt, and verify() reads salt and cost back from the record; both go through
 * derive(), which refuses costs outside fixed bounds before any memory is used. spendOneCheck()
 * runs the same derivation and discards the result.
 */
#include "cloud/identity/ScryptPassword.h"

#include "platform/Crypto.h"

#include <QList>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace mk {

namespace {

constexpr int saltBytes = 16;
// verify() demands this length too, so changing it makes existing records fail.
constexpr int hashBytes = 32;
// A stored record may not make one check cost more than this (1 GiB).
constexpr quint64 maxMemoryBytes = quint64(1) << 30;

bool sane(ScryptCost cost)
{
    // These ranges come first so that the shift and the product below cannot overflow.
    if (cost.log2N < 1 || cost.log2N > 22 || cost.r < 1 || cost.r > 32 || cost.p < 1 || cost.p > 16)
        return false;
    // The parallelism counts as well: log2N 20 with r 8 and p 1 comes to exactly 1 GiB and passes,
    // while p 2 is refused.
    return quint64(128) * quint64(cost.r) * (quint64(1) << cost.log2N) * quint64(cost.p) <= maxMemoryBytes;
}

std::optional<QByteArray> derive(const QString& password, const QByteArray& salt, ScryptCost cost)
{
    if (!sane(cost))
        return std::nullopt;
    const QByteArray utf8 = password.toUtf8();
    const quint64 n = quint64(1) << cost.log2N;
    // Room for the V array, the B blocks and some slack.
    const quint64 maxmem = 128 * quint64(cost.r) * (n + quint64(cost.p) + 2) + (1u << 20);
    QByteArray out(hashBytes, Qt::Uninitialized);
    if (EVP_PBE_scrypt(utf8.constData(), size_t(utf8.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                       size_t(salt.size()), n, quint64(cost.r), quint64(cost.p), maxmem,
                       reinterpret_cast<unsigned char*>(out.data()), size_t(out.size())) != 1)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> ScryptPassword::hash(const QString& password, ScryptCost cost)
{
    const auto salt = Crypto::randomBytes(saltBytes);
    if (!salt)
        return std::nullopt;
    const auto derived = derive(password, *salt, cost);
    if (!derived)
        return std::nullopt;
    return QByteArrayLiteral("$scrypt$ln=") + QByteArray::number(cost.log2N) + ",r=" + QByteArray::number(cost.r) +
           ",p=" + QByteArray::number(cost.p) + '$' + Crypto::base64UrlEncode(*salt) + '$' +
           Crypto::base64UrlEncode(*derived);
}

bool ScryptPassword::verify(const QString& password, const QByteArray& record)
{
    // The record starts with a dollar sign, so the first of the five pieces is empty.
    const QList<QByteArray> parts = record.split('$');
    // "", "scrypt", params, salt, hash
    if (parts.size() != 5 || !parts[0].isEmpty() || parts[1] != "scrypt")
        return false;
    // Zeros make a missing parameter fail in sane(), instead of falling back to the default cost.
    ScryptCost cost{0, 0, 0};
    for (const QByteArray& param : parts[2].split(',')) {
        const qsizetype eq = param.indexOf('=');
        bool ok = false;
        const int value = eq > 0 ? param.mid(eq + 1).toInt(&ok) : 0;
        if (!ok)
            return false;
        const QByteArray key = param.left(eq);
        if (key == "ln")
            cost.log2N = value;
        else if (key == "r")
            cost.r = value;
        else if (key == "p")
            cost.p = value;
        else
            return false;
    }
    const auto salt = Crypto::base64UrlDecode(parts[3]);
    const auto expected = Crypto::base64UrlDecode(parts[4]);
    // The length must be settled here, as the comparison below reads hashBytes bytes from both
    // buffers.
    if (!salt || !expected || expected->size() != hashBytes)
        return false;
    const auto derived = derive(password, *salt, cost);
    return derived && CRYPTO_memcmp(derived->constData(), expected->constData(), hashBytes) == 0;
}

// The time matches a real check only if the cost equals that of the stored records. The fixed salt
// has the usual length, and the derived bytes are thrown away.
void ScryptPassword::spendOneCheck(ScryptCost cost)
{
    static const QByteArray salt(saltBytes, '\0');
    (void)derive(QStringLiteral("not a password"), salt, cost);
}

} // namespace mk
