// Feeds arbitrary bytes to the session decoders: each answers with a record or
// a decoding error, and whatever decodes encodes back to the same record.
#include "account/CasResponse.h"
#include "account/CorvaneJSON.h"
#include "account/StoredSession.h"

#include <cstdint>
#include <cstdlib>

namespace {

// Dates travel with millisecond precision; compare what survives the trip.
template <typename Record>
void roundTrip(const nlohmann::json& value)
{
    Record decoded;
    try {
        decoded = Record::fromJson(value);
    } catch (const mk::JsonDecodingError&) {
        return;
    }
    const Record again = Record::fromJson(mk::CorvaneJSON::parse(mk::CorvaneJSON::serialize(decoded.toJson())));
    if (!(Record::fromJson(again.toJson()) == again))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    nlohmann::json value;
    try {
        value = mk::CorvaneJSON::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const mk::JsonDecodingError&) {
        return 0;
    }
    roundTrip<mk::CasResponse>(value);
    roundTrip<mk::StoredSession>(value);
    return 0;
}
