// The identity stand-in's DPoP proof check: whatever arrives in the header,
// it answers with a proof or a refusal and never reads out of bounds.
#include "cloud/identity/DPoPProofCheck.h"

#include <QUrl>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QUrl target(QStringLiteral("http://127.0.0.1:8080/api/app-data-token"));
    const QByteArrayView proof(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto checked = mk::DPoPProofCheck::check(proof, {"POST", target, QStringLiteral("cas_token"), 1'767'225'600});
    (void)checked;
    return 0;
}
