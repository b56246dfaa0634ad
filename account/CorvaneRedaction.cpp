/*
 * Builds the field maps logged for failed requests. Each builder passes the endpoint through the
 * same cut and adds a fixed class, so callers may hand in a full URL and get back fields without
 * its query or fragment. An error contributes its kind or type, never its message.
 */
#include "account/CorvaneRedaction.h"

#include <typeinfo>

namespace mk {

QString CorvaneRedaction::rawValue(Classification c)
{
    switch (c) {
    case Classification::Transport: return QStringLiteral("transport");
    case Classification::Server: return QStringLiteral("server");
    case Classification::Auth: return QStringLiteral("auth");
    case Classification::Decode: return QStringLiteral("decode");
    case Classification::Cancelled: return QStringLiteral("cancelled");
    case Classification::Timeout: return QStringLiteral("timeout");
    case Classification::ClientKilled: return QStringLiteral("clientKilled");
    case Classification::RequiresUpgrade: return QStringLiteral("requiresUpgrade");
    }
    return {};
}

QString CorvaneRedaction::endpoint(const QString& endpoint)
{
    // Stops at whichever mark comes first: "/token?code=1#x" gives "/token", and "/a#b?c" gives
    // "/a".
    for (qsizetype i = 0; i < endpoint.size(); ++i)
        if (endpoint[i] == u'?' || endpoint[i] == u'#')
            return endpoint.left(i);
    return endpoint;
}

CorvaneLogFields CorvaneRedaction::decodeFailure(const QString& ep, const std::optional<QString>& field)
{
    // The parameter is called ep because one named endpoint would hide the function called here.
    CorvaneLogFields fields{{QStringLiteral("endpoint"), endpoint(ep)},
                            {QStringLiteral("class"), QStringLiteral("decode")}};
    if (field)
        fields.insert(QStringLiteral("field"), *field);
    return fields;
}

CorvaneLogFields CorvaneRedaction::transportFailure(const QString& ep, const HttpError& error)
{
    // The code is the numeric value of the error's kind, so renumbering those kinds changes what
    // logged codes mean.
    const QString code = QString::number(int(error.kind));
    return CorvaneLogFields{{QStringLiteral("endpoint"), endpoint(ep)},
                            {QStringLiteral("class"), QStringLiteral("transport")},
                            {QStringLiteral("error_domain"), QStringLiteral("HttpClient")},
                            {QStringLiteral("error_code"), code},
                            {QStringLiteral("url_error"), code}};
}

CorvaneLogFields CorvaneRedaction::transportFailure(const QString& ep, const std::exception& error)
{
    // typeid on a reference to a polymorphic type names the thrown class, not std::exception. The
    // spelling is up to the compiler; GCC gives the mangled name.
    return CorvaneLogFields{{QStringLiteral("endpoint"), endpoint(ep)},
                            {QStringLiteral("class"), QStringLiteral("transport")},
                            {QStringLiteral("error_domain"), QString::fromLatin1(typeid(error).name())},
                            {QStringLiteral("error_code"), QStringLiteral("0")}};
}

} // namespace mk
