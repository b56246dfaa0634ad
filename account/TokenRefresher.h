#pragma once

#include "account/CasResponse.h"

#include <QFuture>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace mk {

// Spends one refresh token with one network refresh, however many callers
// ask at once: a refresh in flight is joined (its joiners share its one
// outcome), and a token already spent gets the latest result back without
// a request. Lives on one thread.
class TokenRefresher {
public:
    using Perform = std::function<QCoro::Task<CasResponse>(QString token)>;
    using OnRotated = std::function<void(const QString& spentToken, const CasResponse& response)>;

    QCoro::Task<CasResponse> refresh(QString token, Perform perform, OnRotated onRotated);

    bool isRefreshing() const { return m_inFlight.has_value(); }

private:
    std::optional<QFuture<CasResponse>> m_inFlight;
    QSet<QString> m_consumedTokens;
    std::optional<CasResponse> m_lastResult;
};

} // namespace mk
