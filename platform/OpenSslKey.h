#pragma once

#include <memory>
#include <openssl/types.h>

namespace mk {

// Owning handles for the libcrypto objects the key classes pass around.
std::shared_ptr<EVP_PKEY> adoptPKey(EVP_PKEY* key);

// True when `key` is an EC key on P-256.
bool isP256Key(EVP_PKEY* key);

} // namespace mk
