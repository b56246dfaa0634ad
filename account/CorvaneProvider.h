#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace mk {

// A sign-in method an account has. The JSON form is the raw value.
enum class CorvaneProvider { Password, EmailLink, Google, Apple, Passkey };

namespace CorvaneProviders {

// Every case, in declaration order.
const QList<CorvaneProvider>& allCases();
QString rawValue(CorvaneProvider provider);
std::optional<CorvaneProvider> fromRawValue(const QString& raw);

} // namespace CorvaneProviders

} // namespace mk
