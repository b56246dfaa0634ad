/*
 * Lets the first caller make the request while callers that arrive meanwhile await the same
 * future, whatever token they pass.
 */
#include "account/TokenRefresher.h"

#include <QPromise>
#include <qcoro/qcorofuture.h>

#include <exception>

namespace mk {

QCoro::Task<CasResponse> TokenRefresher::refresh(QString token, Perform perform, OnRotated onRotated)
{
    // Covers tokens spent earlier too: after A and then B were spent, asking with A returns B's
    // response.
    if (m_consumedTokens.contains(token) && m_lastResult)
        co_return *m_lastResult;
    if (m_inFlight) {
        // The copy keeps the shared result alive after m_inFlight is reset.
        const QFuture<CasResponse> joined = *m_inFlight;
        co_return co_await joined;
    }

    QPromise<CasResponse> promise;
    promise.start();
    m_inFlight = promise.future();
    std::exception_ptr failure;
    std::optional<CasResponse> response;
    try {
        response = co_await perform(token);
    } catch (...) {
        failure = std::current_exception();
    }
    if (response) {
        if (onRotated)
            onRotated(token, *response);
        m_consumedTokens.insert(token);
        m_lastResult = *response;
        promise.addResult(*response);
    } else {
        promise.setException(failure);
    }
    // Cleared before the finish, so a woken joiner no longer sees a refresh in flight.
    m_inFlight.reset();
    promise.finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*response);
}

} // namespace mk
