// Feeds arbitrary bytes to the settings file's decoder, as if the user's
// settings.json held them: it answers with settings or refuses the file, and
// what it accepts saves and loads back to the very same settings.
#include "platform/SettingsCodec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// The same settings; a NaN (which the file keeps as "NaN") equals itself here.
bool same(const mk::SettingsMap& a, const mk::SettingsMap& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first)
            return false;
        const auto x = i->second.toDouble();
        const auto y = j->second.toDouble();
        if (x && y && std::isnan(*x) && std::isnan(*y))
            continue;
        if (!(i->second == j->second))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<mk::SettingsMap> decoded = mk::SettingsCodec::decode(bytes);
    if (!decoded)
        return 0;
    const QByteArray saved = mk::SettingsCodec::encode(*decoded);
    const std::optional<mk::SettingsMap> reloaded = mk::SettingsCodec::decode(saved);
    if (!reloaded || !same(*reloaded, *decoded))
        abort();
    // Saving is stable: a second save writes the same bytes.
    if (mk::SettingsCodec::encode(*reloaded) != saved)
        abort();
    return 0;
}
