// Feeds arbitrary bytes to the identity server's multipart reader: the first
// line is the content type, the rest the body. It must answer every input
// with parts or nothing, and every part it returns must lie within the body.
#include "cloud/identity/MultipartForm.h"

#include <cstdint>
#include <cstdlib>

using namespace mk;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype newline = input.indexOf('\n');
    const QByteArray contentType = newline < 0 ? input : input.left(newline);
    const QByteArray body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    const auto boundary = MultipartForm::boundary(contentType);
    if (!boundary)
        return 0;
    if (boundary->isEmpty())
        std::abort();
    if (const auto parts = MultipartForm::parse(body, *boundary)) {
        qsizetype total = 0;
        for (const MultipartPart& part : *parts)
            total += part.body.size();
        if (total > body.size())
            std::abort();
    }
    return 0;
}
