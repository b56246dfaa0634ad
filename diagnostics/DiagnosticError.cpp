/*
 * Builds the error's user text from its kind and keeps a UTF-8 copy for what().
 */
#include "diagnostics/DiagnosticError.h"

namespace mk {

DiagnosticError::DiagnosticError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message))
{
    // what() hands out a pointer into these bytes, so they must live in the object; description()
    // reads the two members initialised above.
    m_what = description().toUtf8();
}

QString DiagnosticError::description() const
{
    switch (m_kind) {
    case Kind::Server: return m_message;
    case Kind::NotSignedIn: return QStringLiteral("Sign in to Marrowick before sending a report.");
    case Kind::Unavailable: return QStringLiteral("Diagnostics are temporarily unavailable. Please try again.");
    case Kind::MalformedResponse: return QStringLiteral("The diagnostics server returned an unexpected response.");
    case Kind::AlreadyInFlight: return QStringLiteral("A diagnostic report is already being sent.");
    }
    return {};
}

} // namespace mk
