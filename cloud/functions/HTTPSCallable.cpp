/*
 * Binds a function name to its client and offers the call in callback and coroutine form, the
 * second built on the first.
 */
#include "cloud/functions/HTTPSCallable.h"

#include "cloud/docdb/CallbackAwaiter.h"
#include "cloud/functions/Functions.h"

namespace mk::functions {

HTTPSCallable::HTTPSCallable(Functions* functions, QString name) : m_functions(functions), m_name(std::move(name)) {}

void HTTPSCallable::call(docdb::Map data, std::function<void(const CallResult&)> done) const
{
    if (!m_functions) {
        // With no client left to queue through, the callback runs directly, before this method
        // returns.
        if (done)
            done(docdb::Error{docdb::ErrorCode::cancelled, QStringLiteral("The functions client is gone.")});
        return;
    }
    m_functions->call(m_name, std::move(data), std::move(done));
}

QCoro::Task<CallResult> HTTPSCallable::call(docdb::Map data) const
{
    // Captures copies of this object and the data, so the task needs neither original.
    return docdb::awaitCallback<CallResult>([callable = *this, data](std::function<void(CallResult)> deliver) {
        callable.call(data, [deliver](const CallResult& result) { deliver(result); });
    });
}

} // namespace mk::functions
