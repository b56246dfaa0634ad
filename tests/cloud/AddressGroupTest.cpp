/*
 * Checks that addressGroupKey gives one key per client: an IPv6 address is cut to its first 64
 * bits in lower case, an IPv4-mapped one becomes the plain IPv4 address, and empty or unparsable
 * text comes back unchanged.
 */
#include "cloud/http/AddressGroup.h"

#include <gtest/gtest.h>

namespace mk::test {
namespace {

// The client an address belongs to, as every per-address limit keys it.
TEST(AddressGroupTest, AnIPv6AddressCountsAsItsSlash64AndAnIPv4OneAsItself)
{
    struct Case {
        const char* address;
        const char* key;
    };
    const Case cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {"2001:db8:1:2:3:4:5:6", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::", "2001:db8:1:2::/64"},
        {"2001:DB8:1:2:ffff:ffff:ffff:ffff", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"", ""},
        {"not an address", "not an address"},
    };
    // The trace names the failing address.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(addressGroupKey(QString::fromLatin1(c.address)).toStdString(), std::string(c.key));
    }
}

} // namespace
} // namespace mk::test
