// The address range a peer address belongs to, for limits that a host with many addresses must
// not escape: the /24 of an IPv4 address, the /64 of an IPv6 one. Pure functions; any thread.
#pragma once

#include <string>

namespace quillbox::server {

// "192.0.2.0/24" for "192.0.2.7"; "2001:db8:1:2::/64" for "2001:db8:1:2:a:b:c:d"; an IPv4
// address written as IPv6 ("::ffff:192.0.2.7") gets the range of the IPv4 address. A text that
// is neither form is its own range, so it is still counted, only alone.
std::string AddressRange(const std::string& address);

}  // namespace quillbox::server
