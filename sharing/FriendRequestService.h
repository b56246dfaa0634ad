#pragma once

#include "sharing/ShareDomain.h"

namespace mk {

class DirectoryService;
class ProfileService;

// Sending friend requests, by e-mail or by friend code, and every reason a
// request may not go out.
class FriendRequestService : public ShareDomain {
public:
    FriendRequestService(ShareContext& context, DirectoryService& directory, ProfileService& profile);

    QCoro::Task<bool> sendFriendRequestByEmail(QString email);
    QCoro::Task<bool> sendFriendRequestByCode(QString code);

    // The sentences shown for refused requests.
    static const QString noEmailMessage;
    static const QString selfByEmailMessage;
    static const QString noAccountMessage;
    static const QString invalidCodeMessage;
    static const QString ownCodeMessage;
    static const QString requestsOffMessage;
    static const QString alreadyFriendsMessage;
    static const QString alreadyPendingMessage;

private:
    // Who sends a new request: the data uid and the verified own e-mail.
    struct RequestSender {
        QString uid;
        QString email;
    };
    // None, with the sentence set, when nobody is signed in or the e-mail is
    // not confirmed; `operation` names the caller in the log.
    QCoro::Task<std::optional<RequestSender>> requestSender(QString operation);
    // Whether a request to `target` may go out; each refusal sets its
    // sentence. False also when the service went away meanwhile.
    QCoro::Task<bool> targetTakesRequests(QString target);
    QCoro::Task<bool> noTieYet(QString target);
    QCoro::Task<bool> writeNewRequest(QString uid, QString ownEmail, QString targetUid,
                                      std::optional<QString> fallbackEmail, QString failureLog);

    DirectoryService& m_directory;
    ProfileService& m_profile;
};

} // namespace mk
