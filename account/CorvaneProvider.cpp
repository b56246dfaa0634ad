/*
 * Converts sign-in methods to the raw strings used in JSON and back. Reading runs each listed case
 * through the writing switch, so the strings stand in one place.
 */
#include "account/CorvaneProvider.h"

namespace mk::CorvaneProviders {

const QList<CorvaneProvider>& allCases()
{
    // A provider left out here would still be written by rawValue, yet fromRawValue would answer
    // nullopt for its string.
    static const QList<CorvaneProvider> cases{CorvaneProvider::Password, CorvaneProvider::EmailLink,
                                              CorvaneProvider::Google, CorvaneProvider::Apple,
                                              CorvaneProvider::Passkey};
    return cases;
}

QString rawValue(CorvaneProvider provider)
{
    switch (provider) {
    case CorvaneProvider::Password: return QStringLiteral("password");
    case CorvaneProvider::EmailLink: return QStringLiteral("email-link");
    case CorvaneProvider::Google: return QStringLiteral("google.com");
    case CorvaneProvider::Apple: return QStringLiteral("apple.com");
    case CorvaneProvider::Passkey: return QStringLiteral("passkey");
    }
    return {};
}

std::optional<CorvaneProvider> fromRawValue(const QString& raw)
{
    for (CorvaneProvider p : allCases())
        if (rawValue(p) == raw)
            return p;
    return std::nullopt;
}

} // namespace mk::CorvaneProviders
