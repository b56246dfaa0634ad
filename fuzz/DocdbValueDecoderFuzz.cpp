// Feeds arbitrary bytes to the stored-value decoder: it must answer every
// input with a value or an error, and whatever it accepts must encode back to
// bytes that decode to the same value.
#include "cloud/docdb/ValueCodec.h"

#include <cstdint>
#include <cstdlib>

using namespace mk::docdb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (auto value = codec::decodeValue(bytes); value.ok()) {
        auto again = codec::decodeValue(codec::encodeValue(*value));
        if (!again.ok() || !(*again == *value))
            std::abort();
    }
    if (auto doc = codec::decodeDocument(bytes); doc.ok()) {
        auto again = codec::decodeDocument(codec::encodeDocument(*doc));
        if (!again.ok() || !(*again == *doc))
            std::abort();
    }
    return 0;
}
