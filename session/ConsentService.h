#pragma once

#include "models/SettingsKeys.h"
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <optional>

namespace mk {

class CorvaneAccountSession;
class Settings;
struct HttpRequest;

// Records a new account's acceptance of the terms and the privacy policy at
// the identity server, registers the marketing opt-in, and keeps the marker
// of a sign-up whose consent screen is still due. Failures are logged and
// never shown: the consent screen goes on whatever happens. GUI thread.
class ConsentService final {
public:
    ConsentService() = delete;

    static inline const SettingKey<QString>& kPendingConfirmKey = settingsKeys::pendingConsentConfirm;
    static inline const QString kConsentVersion = QStringLiteral("v1-2026-06");
    static inline const QString kSurface = QStringLiteral("marrowick_mac_siwa_confirm");
    static inline const QString kVerbatimText = QStringLiteral(
        "By creating an account you agree to the Terms of Service and Privacy Policy.");
    static inline const QString kMarketingConsentText = QStringLiteral(
        "Send me product updates and offers from Corvane Studios.");
    static inline const QString kConsentsPath = QStringLiteral("/api/account/consents");
    static inline const QString kMarketingCapturePath = QStringLiteral("/api/v1/contacts/capture");
    static constexpr int kTimeoutMs = 10'000;

    // "terms" then "privacy", then the opt-in when asked for; strictly one
    // after another. Never fails.
    static QCoro::Task<> recordSignupConsents(CorvaneAccountSession& corvaneAccount, bool marketingOptIn,
                                              QString consentMethod);

    // The pending-consent marker in the user-defaults store.
    static void markPendingConfirm(const std::optional<QString>& caId, Settings& settings);
    static std::optional<QString> pendingConfirmCaId(Settings& settings);
    static void removePendingConfirm(Settings& settings);

    // The bodies, for the requests and their tests.
    static QByteArray consentPayload(const QString& kind);
    static QByteArray marketingPayload(const QString& email, const QString& corvaneAccountID,
                                       const QString& consentMethod);

private:
    static QCoro::Task<> post(QString kind, QString cas, CorvaneAccountSession& corvaneAccount);
    static QCoro::Task<> postMarketingCapture(CorvaneAccountSession& corvaneAccount, QString email,
                                              QString corvaneAccountID, QString consentMethod);
    // Sends the request and logs, as `step`, a failure to reach the server or an answer other than 2xx.
    static QCoro::Task<> send(CorvaneAccountSession& corvaneAccount, HttpRequest request, QString step,
                              std::optional<QString> kind);
    static void logFailure(CorvaneAccountSession& corvaneAccount, const QString& step,
                           const std::optional<QString>& kind, std::optional<int> status,
                           const std::optional<QString>& error);
};

} // namespace mk
