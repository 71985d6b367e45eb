// The address range of a peer address, both families, and texts that are neither.
#include <gtest/gtest.h>

#include "server/session/AddressRange.h"

namespace quillbox::server {
namespace {

TEST(AddressRangeTest, IsTheSlash24OfIpv4AndTheSlash64OfIpv6) {
    const struct {
        const char* address;
        const char* range;
    } cases[] = {
        {"192.0.2.7", "192.0.2.0/24"},
        {"127.0.0.10", "127.0.0.0/24"},
        {"10.1.255.255", "10.1.255.0/24"},
        {"2001:db8:1:2:a:b:c:d", "2001:db8:1:2::/64"},
        {"2001:0DB8:0001:0002:0000:0000:0000:0001", "2001:db8:1:2::/64"},
        {"2001:db8::1", "2001:db8:0:0::/64"},
        {"2001:db8:1:2::", "2001:db8:1:2::/64"},
        {"::1", "0:0:0:0::/64"},
        {"fe80::1%eth0", "fe80:0:0:0::/64"},
        // An IPv4 peer on an IPv6 socket is the same peer as over IPv4.
        {"::ffff:192.0.2.7", "192.0.2.0/24"},
        {"64:ff9b:1:2:3:4:1.2.3.4", "64:ff9b:1:2::/64"},
        // Neither form: a range of its own.
        {"", ""},
        {"256.1.1.1", "256.1.1.1"},
        {"1.2.3", "1.2.3"},
        {"1.2.3.4.5", "1.2.3.4.5"},
        {"1::2::3", "1::2::3"},
        {"1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7:8:9"},
        {"12345::", "12345::"},
        {"host.example", "host.example"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AddressRange(c.address), c.range) << c.address;
    }
}

}  // namespace
}  // namespace quillbox::server
