#pragma once

#include "platform/SettingValue.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>

namespace mk {

using SettingsMap = std::map<QString, SettingValue>;

// The on-disk form of the user-defaults store: JSON where every value carries
// its type, so bool, int, double, text, lists and bytes come back exactly.
namespace SettingsCodec {

QByteArray encode(const SettingsMap& values);
// Nothing when the bytes are not a well-formed store: callers must not guess
// at a partly understood file, or saving would drop what was not understood.
std::optional<SettingsMap> decode(const QByteArray& bytes);

} // namespace SettingsCodec
} // namespace mk
