/*
 * Turns a batch of coalesced error events into the compact JSON body of one telemetry request. The
 * shared context is written once at the top level, and each event becomes an object in the
 * "events" array. The ordered JSON type keeps keys in the order they are assigned, so the order of
 * the statements is the order on the wire.
 */
#include "diagnostics/ErrorBatch.h"

#include "diagnostics/UtcTimeText.h"

#include <nlohmann/json.hpp>

namespace mk {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& s)
{
    return s.toStdString();
}

Json eventJson(const CoalescedEvent& event)
{
    const CoalescedEntry& e = event.entry;
    Json out;
    out["client_event_id"] = utf8(event.clientEventId);
    out["severity"] = utf8(e.severity);
    out["category"] = utf8(e.category);
    // An optional without a value leaves its key out altogether; it is never written as null.
    if (e.specId)
        out["spec_id"] = utf8(*e.specId);
    out["fingerprint"] = utf8(e.fingerprint);
    out["message_template"] = utf8(e.messageTemplate);
    if (e.exceptionType)
        out["exception_type"] = utf8(*e.exceptionType);
    // A list that is present but empty is still written, as an empty array, which differs from an
    // absent one.
    if (e.topFrames) {
        Json frames = Json::array();
        for (const QString& frame : *e.topFrames)
            frames.push_back(utf8(frame));
        out["top_frames"] = std::move(frames);
    }
    if (e.frameDigest)
        out["frame_digest"] = utf8(*e.frameDigest);
    if (e.breadcrumbs) {
        Json crumbs = Json::array();
        // A braced list made up only of pairs that start with a string becomes an object, not an
        // array of arrays.
        for (const BreadcrumbEntry& b : *e.breadcrumbs)
            crumbs.push_back(Json{
                {"ts", utf8(b.ts)}, {"level", utf8(b.level)}, {"category", utf8(b.category)}, {"msg", utf8(b.msg)}});
        out["breadcrumbs"] = std::move(crumbs);
    }
    out["count"] = e.count;
    out["first_seen"] = utf8(UtcTimeText::iso8601Millis(e.firstSeen));
    out["last_seen"] = utf8(UtcTimeText::iso8601Millis(e.lastSeen));
    out["signed_in"] = e.signedIn;
    out["online"] = e.online;
    if (e.sessionUptimeSeconds)
        out["session_uptime_seconds"] = *e.sessionUptimeSeconds;
    return out;
}

} // namespace

QByteArray ErrorBatch::encode() const
{
    Json events_ = Json::array();
    // Events keep the order of the vector, and an empty batch gives an empty array.
    for (const CoalescedEvent& event : events)
        events_.push_back(eventJson(event));
    Json body;
    body["schema_version"] = schemaVersion;
    body["batch_id"] = utf8(batchId);
    body["daily_token"] = utf8(dailyToken);
    body["app_slug"] = utf8(appSlug);
    body["platform"] = utf8(platform);
    body["app_version"] = utf8(appVersion);
    body["os_version"] = utf8(osVersion);
    body["events"] = std::move(events_);
    // Text that is not valid UTF-8 cannot reach here (it comes from QString),
    // but replace rather than throw if it ever does.
    return QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace mk
