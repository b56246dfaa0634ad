#pragma once

#include <QString>

#include <exception>

namespace mk {

// Why a diagnostic report could not be sent; description() is shown to the user.
class DiagnosticError : public std::exception {
public:
    enum class Kind { Server, NotSignedIn, Unavailable, MalformedResponse, AlreadyInFlight };

    static DiagnosticError server(QString message) { return DiagnosticError(Kind::Server, std::move(message)); }
    static DiagnosticError notSignedIn() { return DiagnosticError(Kind::NotSignedIn); }
    static DiagnosticError unavailable() { return DiagnosticError(Kind::Unavailable); }
    static DiagnosticError malformedResponse() { return DiagnosticError(Kind::MalformedResponse); }
    static DiagnosticError alreadyInFlight() { return DiagnosticError(Kind::AlreadyInFlight); }

    Kind kind() const { return m_kind; }
    // The server's text for Server, else the fixed sentence of the case.
    QString description() const;
    const char* what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const DiagnosticError& a, const DiagnosticError& b)
    {
        return a.m_kind == b.m_kind && a.m_message == b.m_message;
    }

private:
    explicit DiagnosticError(Kind kind, QString message = {});

    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

} // namespace mk
