#include "cloud/functions/FunctionsServer.h"

#include "cloud/docdb/Engine.h"

#include <QLoggingCategory>

namespace mk::functions {

Q_LOGGING_CATEGORY(lcFunctions, "mk.functions")

namespace {

docdb::Error callError(docdb::ErrorCode code, const QString& message)
{
    return {code, message};
}

// Keeps the handler object and the administrator client alive while the
// handler's coroutine runs, even if the name is registered anew or the server
// goes away meanwhile.
QCoro::Task<> runHandler(std::shared_ptr<const CallableHandler> handler, std::shared_ptr<docdb::Database> admin,
                         CallContext context, std::function<void(CallResult)> respond)
{
    context.admin = admin.get();
    const QString name = context.functionName;
    QCoro::Task<CallResult> task = (*handler)(std::move(context));
    CallResult result = co_await task;
    if (!result.ok())
        qCInfo(lcFunctions).noquote() << "function" << name << "failed:" << docdb::errorCodeName(result.error().code);
    respond(std::move(result));
}

// Keeps the trigger and the administrator client alive while it runs.
QCoro::Task<> runTrigger(std::shared_ptr<const FunctionsServer::CommitTrigger> trigger,
                         std::shared_ptr<docdb::Database> admin, docdb::CommitNotice notice)
{
    QCoro::Task<> running = (*trigger)(*admin, std::move(notice));
    co_await std::move(running);
}

} // namespace

FunctionsServer::FunctionsServer(std::shared_ptr<auth::AuthServer> authServer, std::shared_ptr<docdb::Engine> engine,
                                 QObject* parent)
    : QObject(parent),
      m_authServer(std::move(authServer)),
      m_engine(std::move(engine)),
      m_admin(std::make_shared<docdb::Database>(m_engine))
{
    m_admin->setAdministrator(true);
}

FunctionsServer::~FunctionsServer()
{
    // The engine may outlive the server: no notice may reach it afterwards.
    if (m_trigger)
        m_engine->setCommitObserver(nullptr, nullptr);
}

void FunctionsServer::setCommitTrigger(std::function<bool(const docdb::ResourcePath&)> wants, CommitTrigger trigger)
{
    m_trigger = trigger ? std::make_shared<const CommitTrigger>(std::move(trigger)) : nullptr;
    if (!m_trigger) {
        m_engine->setCommitObserver(nullptr, nullptr);
        return;
    }
    // Called with the engine locked, possibly on a client's thread: the
    // notice is only posted here. A server that goes away first removes the
    // observer (waiting for the engine's lock), and Qt drops what was posted
    // to it.
    std::shared_ptr<const CommitTrigger> current = m_trigger;
    std::shared_ptr<docdb::Database> admin = m_admin;
    m_engine->setCommitObserver(std::move(wants), [this, current, admin](docdb::CommitNotice notice) {
        QMetaObject::invokeMethod(
            this, [current, admin, n = std::move(notice)]() mutable { runTrigger(current, admin, std::move(n)); },
            Qt::QueuedConnection);
    });
}

void FunctionsServer::registerHandler(const QString& name, CallableHandler handler)
{
    m_handlers.insert(name, std::make_shared<const CallableHandler>(std::move(handler)));
}

void FunctionsServer::dispatch(const QString& name, const std::optional<QString>& idToken, docdb::Map data,
                               std::function<void(CallResult)> respond)
{
    const auto handler = m_handlers.value(name);
    if (!handler) {
        respond(callError(docdb::ErrorCode::notFound, QStringLiteral("There is no function named \"%1\".").arg(name)));
        return;
    }
    if (!idToken) {
        respond(callError(docdb::ErrorCode::unauthenticated, QStringLiteral("The caller is not signed in.")));
        return;
    }
    const auto verified = m_authServer->verifyIdToken(*idToken);
    if (!verified.ok()) {
        respond(callError(docdb::ErrorCode::unauthenticated,
                          QStringLiteral("The caller's ID token was refused: %1").arg(verified.error().message)));
        return;
    }
    if (docdb::Value(data).containsSentinel()) {
        respond(
            callError(docdb::ErrorCode::invalidArgument, QStringLiteral("Call data cannot hold write placeholders.")));
        return;
    }
    runHandler(handler, m_admin,
               CallContext{name, verified->callerIdentity(), verified->claims, std::move(data), nullptr,
                           m_removeSignInAccount},
               std::move(respond));
}

} // namespace mk::functions
