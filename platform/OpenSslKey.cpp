/*
 * Wraps libcrypto keys in shared ownership and recognises P-256 keys by their group name.
 */
#include "platform/OpenSslKey.h"

#include <cstring>
#include <openssl/evp.h>

namespace mk {

std::shared_ptr<EVP_PKEY> adoptPKey(EVP_PKEY* key)
{
    if (!key)
        return {};
    return std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free);
}

bool isP256Key(EVP_PKEY* key)
{
    if (!key || !EVP_PKEY_is_a(key, "EC"))
        return false;
    char group[64] = {};
    size_t length = 0;
    if (EVP_PKEY_get_group_name(key, group, sizeof group, &length) != 1)
        return false;
    // Both are names of the same curve, so a key reporting either one is accepted.
    return std::strcmp(group, "prime256v1") == 0 || std::strcmp(group, "P-256") == 0;
}

} // namespace mk
