#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace mk {

class AuthAccess;
class DiagnosticLog;

// Which user tree holds the signed-in user's data: an account that predates
// its current id carries the older id in the ID-token claim "legacy_uid",
// and its data stays under that id. Lives on the GUI thread.
class DataIdentity {
public:
    // Without an authentication client every resolve finds nobody signed in.
    explicit DataIdentity(AuthAccess* auth = nullptr, DiagnosticLog* log = nullptr);

    // The process-wide identity, empty until the application wires its
    // authentication client in with setAuth().
    static DataIdentity& shared();
    void setAuth(AuthAccess* auth) { m_auth = auth; }

    const std::optional<QString>& effectiveDataUid() const { return m_effectiveDataUid; }
    const std::optional<QString>& email() const { return m_email; }

    // Reads the current user's ID token and settles the data tree and the
    // e-mail address; returns the effective data uid. Never fails: a token
    // that cannot be read keeps a tree already resolved for the same user
    // and otherwise falls back to the user's own uid.
    QCoro::Task<std::optional<QString>> resolve(bool forcingRefresh);

    // The ids under which this user's friendships and requests may be stored:
    // the signed-in uid first, then the data uid when it differs.
    QStringList allUserIds() const;

    // Sign-out forgets both values.
    void clear();

private:
    DiagnosticLog& log() const;

    AuthAccess* m_auth;
    DiagnosticLog* m_log;
    std::optional<QString> m_effectiveDataUid;
    std::optional<QString> m_email;
    // The Firebase uid whose token settled m_effectiveDataUid, so a later
    // failed read for the same user does not move its data tree.
    std::optional<QString> m_resolvedForUid;
};

} // namespace mk
