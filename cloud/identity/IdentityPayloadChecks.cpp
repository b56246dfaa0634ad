/*
 * Decides whether parsed JSON has the shape expected of a diagnostic upload, an app event or an
 * error batch. The four public checks build on small helpers for strings, hex and UUIDs, and the
 * batch check runs the event check on its entries. They only read the value and answer true or
 * false, so a caller learns that something is wrong but not what. Members that are not named here
 * are ignored, so extra ones do no harm.
 */
#include "cloud/identity/IdentityPayloadChecks.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace mk::IdentityPayloadChecks {

namespace {

using nlohmann::json;

bool hasStrings(const json& j, std::initializer_list<const char*> keys)
{
    // The contains() test has to come first: operator[] on a const object is undefined for a
    // missing key.
    return std::all_of(keys.begin(), keys.end(), [&](const char* k) { return j.contains(k) && j[k].is_string(); });
}

bool stringOrNull(const json& j, const char* key)
{
    // The key itself is required: an explicit null passes, a missing member does not.
    return j.contains(key) && (j[key].is_string() || j[key].is_null());
}

bool isLowerHex(const json& j, std::size_t length)
{
    // get_ref throws on a value of another type, so the type is settled before the reference is
    // taken.
    if (!j.is_string())
        return false;
    const auto& s = j.get_ref<const std::string&>();
    return s.size() == length &&
           std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool isLowerUuid(const json& j)
{
    if (!j.is_string())
        return false;
    const auto& s = j.get_ref<const std::string&>();
    if (s.size() != 36)
        return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // The dashes of the 8-4-4-4-12 form sit at these indexes; every other place must hold a
        // digit or a to f, so an uppercase UUID fails.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// UTF-16 length, as the client cuts templates by characters.
std::size_t utf16Length(const std::string& utf8)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Continuation bytes (10xxxxxx) add nothing, so each character counts once at its lead
        // byte. A lead byte from 0xF0 up starts a four-byte sequence, which UTF-16 writes as a
        // surrogate pair: a two-byte é adds 1, a four-byte emoji adds 2.
        if ((c & 0xC0) != 0x80)
            n += (c >= 0xF0) ? 2 : 1;
    }
    return n;
}

bool isBreadcrumb(const json& b)
{
    return b.is_object() && hasStrings(b, {"ts", "level", "category", "msg"});
}

bool isErrorEvent(const json& e)
{
    // value() throws on anything but an object, hence the order. A missing member falls back to
    // null, which the UUID check refuses like any other non-string.
    if (!e.is_object() || !isLowerUuid(e.value("client_event_id", json())))
        return false;
    if (!hasStrings(e, {"severity", "category", "message_template", "first_seen", "last_seen"}))
        return false;
    if (!isLowerHex(e.value("fingerprint", json()), 16))
        return false;
    // hasStrings() above has already proved that the template is a string, so get_ref cannot throw
    // here.
    if (utf16Length(e["message_template"].get_ref<const std::string&>()) > 256)
        return false;
    if (!e.contains("count") || !e["count"].is_number_integer() || e["count"].get<long long>() < 1)
        return false;
    if (!e.contains("signed_in") || !e["signed_in"].is_boolean() || !e.contains("online") || !e["online"].is_boolean())
        return false;
    // From here on the members are optional: leaving one out is fine, but one that is present must
    // have the right type, and null does not count as absent.
    if (e.contains("spec_id") && !e["spec_id"].is_string())
        return false;
    if (e.contains("exception_type") && !e["exception_type"].is_string())
        return false;
    if (e.contains("frame_digest") && !isLowerHex(e["frame_digest"], 12))
        return false;
    if (e.contains("top_frames")) {
        const json& f = e["top_frames"];
        if (!f.is_array() || f.size() > 3 ||
            !std::all_of(f.begin(), f.end(), [](const json& x) { return x.is_string(); }))
            return false;
    }
    if (e.contains("breadcrumbs")) {
        const json& b = e["breadcrumbs"];
        if (!b.is_array() || b.size() > 10 || !std::all_of(b.begin(), b.end(), isBreadcrumb))
            return false;
    }
    if (e.contains("session_uptime_seconds")) {
        const json& u = e["session_uptime_seconds"];
        // Uptime is accepted only in whole steps of 30 seconds: 0 and 90 pass, 45 fails.
        if (!u.is_number_integer() || u.get<long long>() % 30 != 0)
            return false;
    }
    return true;
}

} // namespace

bool isDiagnosticMetadata(const json& m)
{
    if (!m.is_object())
        return false;
    if (!m.contains("kind") || !m["kind"].is_string())
        return false;
    const auto& kind = m["kind"].get_ref<const std::string&>();
    if (kind != "manual" && kind != "auto")
        return false;
    return hasStrings(m, {"client_kind", "client_version", "os_version"}) && stringOrNull(m, "session_id") &&
           stringOrNull(m, "client_role") && stringOrNull(m, "terminate_reason") && stringOrNull(m, "codec") &&
           m.contains("extra") && m["extra"].is_object();
}

bool isDiagnosticBlob(const json& b)
{
    return b.is_object() && b.contains("schema_version") && b["schema_version"] == 1 &&
           hasStrings(b, {"captured_at"}) && b.contains("log_buffer") && b["log_buffer"].is_array() &&
           b.contains("state") && b["state"].is_object();
}

bool isAppEvent(const json& e)
{
    return e.is_object() &&
           hasStrings(e, {"event", "app_slug", "platform", "version", "app_version", "install_channel", "install_id",
                          "distinct_id"}) &&
           e.contains("properties") && e["properties"].is_object();
}

bool isErrorBatch(const json& b)
{
    if (!b.is_object() || !b.contains("schema_version") || b["schema_version"] != 1)
        return false;
    if (!isLowerUuid(b.value("batch_id", json())) || !isLowerHex(b.value("daily_token", json()), 16))
        return false;
    if (!hasStrings(b, {"app_slug", "platform", "app_version", "os_version"}))
        return false;
    if (!b.contains("events") || !b["events"].is_array())
        return false;
    const json& events = b["events"];
    // all_of is true for an empty array, so emptiness is refused separately. One bad event refuses
    // the whole batch, and 50 events is the largest that passes.
    return !events.empty() && events.size() <= 50 && std::all_of(events.begin(), events.end(), isErrorEvent);
}

} // namespace mk::IdentityPayloadChecks
