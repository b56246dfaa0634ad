/*
 * Lets tests drive the coroutine-based sign-in code from plain synchronous test bodies against an
 * in-process backend. Waiting rests on one polling loop, and a started task puts its value or
 * exception into a shared state which that loop watches. A backend holds the servers and one ready
 * account; each app run builds its own clients and services on top of it, wires the session and
 * the auth service to each other, and plays the browser's part of a sign-in. The backend and the
 * disk are held by reference and must outlive each run that uses them, which is how a second run
 * can find what the first one stored.
 */
#pragma once

#include "access/AccessRules.h"
#include "access/DeleteCurrentUserAccount.h"
#include "account/SignInWithAppleDriver.h"
#include "cloud/auth/Auth.h"
#include "cloud/docdb/Database.h"
#include "cloud/docdb/Engine.h"
#include "cloud/functions/Functions.h"
#include "cloud/identity/AppAccountRoutes.h"
#include "cloud/identity/IdentityAccounts.h"
#include "cloud/identity/IdentityServer.h"
#include "diagnostics/DiagnosticLog.h"
#include "platform/QtHttpClient.h"
#include "platform/Settings.h"
#include "session/AuthService.h"
#include "session/CorvaneAccountSession.h"
#include "store/AuthAccess.h"
#include "store/DataIdentity.h"
#include "support/BrowserStandIn.h"
#include "testkit/cloud/TestCloud.h"
#include "testkit/platform/MemorySecureStorage.h"
#include "testkit/platform/RecordingDesktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace mk::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; true when it
// holds. Polls without sleeping, so a measured wait is not rounded up to a
// sleep step.
template <typename Predicate>
bool spinUntil(Predicate done, int timeoutMs = 10'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        // The predicate was found false in this same turn, so giving up here needs no last check.
        // A predicate that already holds returns true without a single event being processed.
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // processEvents() alone may leave deleteLater() objects alive when no outer event loop is
        // running, so their deletion is delivered explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// A task started now whose outcome is collected when it ends.
template <typename T>
class Started {
public:
    // Owned jointly by the handle and the running coroutine. If a wait times out and the handle is
    // destroyed, a task that ends later still writes into live memory.
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    // QCoro tasks run eagerly, so the code up to the first suspension has already run when the
    // constructor returns. The state is created first because drive() copies the pointer.
    explicit Started(QCoro::Task<T> task) : m_state(std::make_shared<State>()) { drive(std::move(task), m_state); }
    bool done() const { return m_state->done; }
    Started& wait(int timeoutMs = 10'000)
    {
        // A timeout is recorded as a non-fatal failure and the test goes on, so callers must still
        // check value() before using it.
        EXPECT_TRUE(spinUntil([&] { return m_state->done; }, timeoutMs)) << "the task did not finish";
        return *this;
    }
    const std::optional<T>& value() const { return m_state->value; }
    bool failed() const { return m_state->error != nullptr; }
    std::exception_ptr error() const { return m_state->error; }

private:
    // Static, with both arguments taken by value: they live in the coroutine frame, which
    // therefore never needs the handle itself.
    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            state->value = co_await task;
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set last, after either the value or the error, so whoever sees done also sees the final
        // outcome.
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

// Stands in for void, which std::optional cannot hold, so that void tasks can go through Started
// as well.
struct Done {};
inline QCoro::Task<Done> finished(QCoro::Task<void> task)
{
    co_await task;
    co_return Done{};
}

// Blocks the test, while events keep running, until the task ends. A timeout or an exception
// leaves no value; both record a failure and return T{}, so T must be default-constructible.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 10'000)
{
    Started<T> started(std::move(task));
    started.wait(timeoutMs);
    EXPECT_TRUE(started.value().has_value());
    return started.value().value_or(T{});
}
inline void await(QCoro::Task<void> task, int timeoutMs = 10'000)
{
    // The wrapped task yields Done, which selects the template overload above rather than this
    // one.
    await(finished(std::move(task)), timeoutMs);
}

// A native sign-in that answers as a test tells it.
class ScriptedAppleDriver final : public SignInWithAppleDriver {
public:
    // Must be set before authorize() runs. It is called anew for each request, and an exception it
    // throws reaches whoever awaits the task.
    std::function<AppleAuthorization()> answer;
    QCoro::Task<AppleAuthorization> authorize(std::optional<WindowAnchor>) override { co_return answer(); }
};

// The real HTTP client, except that requests to chosen paths fail as if the
// network were down.
class CuttableHttpClient final : public HttpClient {
public:
    QSet<QString> cutPaths;
    // The identity server's own path (its access key), which the cut paths
    // are below.
    QString basePath;
    void start(HttpRequest request, Completion done) override
    {
        const QString path = request.url.path();
        // Cut paths are matched exactly, after the base is removed: with base "/abc", a request to
        // "/abc/token" is looked up as "/token", and cutting "/token" leaves "/token/x" working.
        if (path.startsWith(basePath) && cutPaths.contains(path.mid(basePath.size()))) {
            // The failure is delivered from the event loop, after start() has returned, so the
            // caller is never re-entered from inside its own request.
            QTimer::singleShot(0, [done] {
                done(HttpResponse::failure(HttpErrorKind::ConnectionRefused, QStringLiteral("Connection refused")));
            });
            return;
        }
        m_inner.start(std::move(request), std::move(done));
    }

private:
    QtHttpClient m_inner;
};

// The backend of one machine, all real: the identity stand-in on loopback
// (cheap passwords), the hosted database with its access rules, the auth
// server and the callable functions.
class Backend {
public:
    static inline const QString email = QStringLiteral("ada@example.com");
    static inline const QString password = QStringLiteral("correct horse battery");

    // Settings go in before the account is created, so the account is made at the chosen password
    // cost. A failed creation leaves accountId empty.
    explicit Backend(ScryptCost passwordCost = ScryptCost::minimal())
    {
        cloud.engine()->setRules(AccessRules::all());
        functions::DeleteCurrentUserAccount::registerOn(cloud.functionsServer());
        IdentityAccountSettings settings;
        settings.passwordCost = passwordCost;
        identity.accounts().setSettings(settings);
        identity.appRoutes().setAuthServer(cloud.authServer());
        EXPECT_TRUE(identity.listen());
        accountId = identity.accounts().createAccount(email, password).value_or(QString());
    }

    QUrl url(const QString& path) const { return SessionEndpoints::at(identity.baseUrl(), path); }

    // Declared before the identity server, which is handed this cloud's auth server, so it is
    // destroyed after it.
    cloud::testkit::TestCloud cloud;
    IdentityServer identity{IdentityServer::RequestLog::recorded};
    QString accountId;
};

// One launch of the app against a backend: its own hosted-database clients,
// data identity, log and services, over a secure storage and settings that
// outlive it (so a later launch restores).
class AppRun {
public:
    // What survives a relaunch. Passing the same Disk to a second AppRun gives it the first run's
    // secrets and settings.
    struct Disk {
        MemorySecureStorage secrets;
        Settings settings;
    };

    AppRun(Backend& world, Disk& files, std::function<void(CorvaneAccountSession::Services&)> tweak = {})
        : backend(world), disk(files)
    {
        auth = std::make_unique<auth::Auth>(backend.cloud.authServer(), backend.cloud.clock());
        database = std::make_unique<docdb::Database>(backend.cloud.engine());
        database->setIdentityProvider(auth->identityProvider());
        // The backend owns the functions server, so this shared pointer has a deleter that does
        // nothing.
        functionsClient = std::make_unique<functions::Functions>(
            std::shared_ptr<functions::FunctionsServer>(&backend.cloud.functionsServer(), [](auto*) {}), auth.get());
        access = std::make_unique<ClientAuthAccess>(*auth);
        DiagnosticLog::Services logServices;
        logServices.settings = &disk.settings;
        logServices.systemLog = false;
        log = std::make_unique<DiagnosticLog>(QStringLiteral("MarrowickTest"), QStringLiteral("test"), logServices);
        identity = std::make_unique<DataIdentity>(access.get(), log.get());

        authService = std::make_unique<AuthService>(
            AuthService::Services{auth.get(), functionsClient.get(), identity.get(), log.get()});
        CorvaneAccountSession::Services s;
        s.endpoints = SessionEndpoints::allAt(backend.identity.baseUrl());
        http.basePath = backend.identity.baseUrl().path();
        s.http = &http;
        s.secureStorage = &disk.secrets;
        s.desktop = &desktop;
        s.settings = &disk.settings;
        s.log = log.get();
        s.auth = auth.get();
        s.identity = identity.get();
        // Reads hasWindow at each call, so a test can take the window away after construction. It
        // captures this, so the run must stay at one address.
        s.presentationAnchor = [this]() -> std::optional<WindowAnchor> {
            return hasWindow ? std::optional<WindowAnchor>(WindowAnchor{1}) : std::nullopt;
        };
        s.clientVersion = [] { return QStringLiteral("1.4.0"); };
        s.installID = QStringLiteral("6f1c2a3b-0000-4000-8000-00000000abcd");
        s.browserTimeout = std::chrono::seconds(20);
        s.justRestoredDuration = std::chrono::milliseconds(80);
        // Runs after all defaults are filled in and before the session is built, so a test can
        // replace any of them.
        if (tweak)
            tweak(s);
        session = std::make_unique<CorvaneAccountSession>(s);
        // The two need each other, so they are linked only once both exist.
        session->setAuthService(authService.get());
        authService->setAccountSession(session.get());
    }

    ~AppRun()
    {
        // Both go while the log, clients, desktop and HTTP client they were given pointers to are
        // still alive.
        session.reset();
        authService.reset();
    }

    // The browser half of a sign-in the session has started: waits until the
    // app opened the page, submits it with `action`, hands the redirect back.
    bool completeBrowser(const QString& action = QStringLiteral("sign_in"), const QString& password = Backend::password)
    {
        // Waits for a page beyond those already handled: after one sign-in openedBefore is 1, so
        // the next waits for a second URL instead of submitting the old page again.
        if (!spinUntil([&] { return desktop.openedUrls().size() > openedBefore; }))
            return false;
        lastAuthorizeUrl = desktop.openedUrls().last();
        openedBefore = desktop.openedUrls().size();
        const auto answer = browser.submitSignIn(lastAuthorizeUrl, Backend::email, password, action);
        if (!answer.location.isValid())
            return false;
        return session->resumeAuthReturn(answer.location);
    }

    // A whole browser sign-in with the e-mail provider.
    bool signIn()
    {
        // Started without waiting, because the task cannot end until completeBrowser() has handed
        // the redirect back.
        Started<bool> started(session->signInWithBrowser(OAuthProviderHint::Email));
        const bool handed = completeBrowser();
        started.wait();
        return handed && started.value().value_or(false);
    }

    bool waitSignedIn()
    {
        return spinUntil([&] { return authService->authState().isSignedIn(); });
    }

    // The ring is read newest first and each line is prepended, so the result runs oldest to
    // newest, as "level|category|message", with " || " and the exception text when there is one.
    QStringList logLines() const
    {
        QStringList out;
        for (const auto& e : log->ringSnapshotNewest(DiagnosticLog::kRingCapacity))
            out.prepend(e.level + QLatin1Char('|') + e.category + QLatin1Char('|') + e.msg +
                        (e.exceptionMessage ? QStringLiteral(" || ") + *e.exceptionMessage : QString()));
        return out;
    }

    // Declaration order matters: members are destroyed in reverse, so the services at the end go
    // before the clients and log they point to.
    Backend& backend;
    Disk& disk;
    CuttableHttpClient http;
    RecordingDesktop desktop;
    testkit::BrowserStandIn browser;
    std::unique_ptr<auth::Auth> auth;
    std::unique_ptr<docdb::Database> database;
    std::unique_ptr<functions::Functions> functionsClient;
    std::unique_ptr<AuthAccess> access;
    std::unique_ptr<DiagnosticLog> log;
    std::unique_ptr<DataIdentity> identity;
    std::unique_ptr<AuthService> authService;
    std::unique_ptr<CorvaneAccountSession> session;
    bool hasWindow = true;
    qsizetype openedBefore = 0;
    QUrl lastAuthorizeUrl;
};

} // namespace mk::test
