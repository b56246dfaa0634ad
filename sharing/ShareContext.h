#pragma once

#include "models/FriendRequest.h"
#include "models/SharedProjectMember.h"
#include "sharing/ShareBackend.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace mk {

namespace docdb {
struct Error;
}
class StorePaths;

// The state every sharing service shares: the backend, the signed-in
// identity as the services see it, and the one sentence the screens show
// for the last failure. Each service reads the identity afresh through
// here, so "who am I" has one answer for all of them.
//
// Everything written or compared is the data uid (the account's legacy id
// when it has one); the other ids of the account only recognise the caller.
class ShareContext : public QObject {
    Q_OBJECT
public:
    explicit ShareContext(ShareBackend backend, QObject* parent = nullptr);
    ~ShareContext() override;

    const ShareBackend& backend() const { return m_s; }

    const std::optional<QString>& shareError() const { return m_shareError; }
    void setShareError(std::optional<QString> sentence);

    std::optional<QString> effectiveUid() const;
    QStringList myUserIds() const;
    // The own e-mail as the account says it now, without a refresh.
    std::optional<QString> currentEmail() const;
    bool isCurrentUserRecipient(const FriendRequest& request) const;
    bool isCurrentUserSender(const FriendRequest& request) const;
    static bool emailsMatch(const std::optional<QString>& a, const std::optional<QString>& b);

    // The signed-in user's entry as the owner of a shared project or
    // template, under `name`.
    SharedProjectMember ownerMember(const QString& uid, const QString& name) const;

    DataIdentity& identity() const;
    // Only with a database.
    const StorePaths& paths() const { return *m_paths; }
    DiagnosticLog& log() const;
    const Clock& clock() const;
    void warn(const QString& message, const docdb::Error& error) const;
    void warn(const QString& message) const;
    void warnAuth(const QString& message, const QString& error = {}) const;
    void info(const QString& message) const;

    static const QString notSignedInMessage;

signals:
    void shareErrorChanged();

private:
    ShareBackend m_s;
    std::unique_ptr<StorePaths> m_paths;
    std::optional<QString> m_shareError;
};

} // namespace mk
