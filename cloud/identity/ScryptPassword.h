#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mk {

// How much work one password check costs. N = 2^log2N; memory is about
// 128 * r * N bytes.
struct ScryptCost {
    int log2N = 14;
    int r = 8;
    int p = 1;

    // An interactive sign-in: 16 MiB and a few tens of milliseconds.
    static constexpr ScryptCost production() { return {14, 8, 1}; }
    // For tests that sign in many times; never for real accounts.
    static constexpr ScryptCost minimal() { return {4, 1, 1}; }
    friend bool operator==(const ScryptCost&, const ScryptCost&) = default;
};

// Password records of the identity stand-in: scrypt (OpenSSL's EVP_PBE_scrypt)
// with a random 16-byte salt, kept as "$scrypt$ln=<log2N>,r=<r>,p=<p>$<salt>$<hash>"
// (base64url). A record carries its own cost, so changing the setting never
// locks out older accounts.
class ScryptPassword final {
public:
    ScryptPassword() = delete;

    // nullopt when libcrypto or the random generator fails.
    static std::optional<QByteArray> hash(const QString& password, ScryptCost cost);
    // Constant-time comparison; false for a record that does not parse or
    // asks for an unreasonable cost.
    static bool verify(const QString& password, const QByteArray& record);
    // Spends the time of one check, so an unknown e-mail answers as slowly
    // as a wrong password.
    static void spendOneCheck(ScryptCost cost);
};

} // namespace mk
