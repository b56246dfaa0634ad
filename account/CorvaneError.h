#pragma once

#include <QString>

#include <exception>

namespace mk {

// The error the account client raises for its own failures, each case with
// a fixed English text that callers show.
class CorvaneError : public std::exception {
public:
    enum class Kind { KeychainFailure };

    // The secure storage refused; `status` is its reason (never the secret).
    static CorvaneError keychainFailure(QString status) { return CorvaneError(Kind::KeychainFailure, std::move(status)); }

    Kind kind() const { return m_kind; }
    const QString& status() const { return m_status; }
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    CorvaneError(Kind kind, QString status);

    Kind m_kind;
    QString m_status;
    QByteArray m_what;
};

} // namespace mk
