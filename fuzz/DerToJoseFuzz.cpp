// Feeds arbitrary bytes to the DER signature converter: it either refuses
// with one of its reasons or returns r || s, and never reads past its input.
#include "account/CorvaneError.h"
#include "account/DPoPSigner.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray der(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QByteArray jose = mk::DPoPSigner::derToJoseECDSA(der, 32);
        if (jose.size() < 64)
            std::abort();
    } catch (const mk::CorvaneError& e) {
        if (e.kind() != mk::CorvaneError::Kind::DPoPUnavailable)
            std::abort();
    }
    return 0;
}
