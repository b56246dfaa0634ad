// Feeds arbitrary bytes to the identity server's ZIP reader: it must answer
// every input with an entry or nothing, and an entry it accepts must fit in
// the archive it came from.
#include "cloud/identity/ZipEntryReader.h"

#include <cstdint>
#include <cstdlib>

using namespace mk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray archive(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto entry = ZipEntryReader::readSingleStoredEntry(archive)) {
        if (entry->content.size() + entry->name.toUtf8().size() > archive.size())
            std::abort();
    }
    return 0;
}
