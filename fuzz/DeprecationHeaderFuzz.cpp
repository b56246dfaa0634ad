// Feeds arbitrary bytes to the deprecation header parser: it must answer every
// input with a list, and every client notice it keeps names a minimum version.
#include "account/CorvaneDeprecationParser.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView header(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const mk::CorvaneDeprecationNotice& notice : mk::CorvaneDeprecationParser::parse(header))
        if (notice.isClient() && notice.minVersion.isEmpty())
            std::abort();
    return 0;
}
