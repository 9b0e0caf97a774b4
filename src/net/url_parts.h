// The host, port and path parts of a URL, cut out with plain substring searches as the HTTP
// clients need them. Each rule may find no part (nullopt); a part found may be empty, and whether
// an empty part counts is the caller's choice. The views point into the URL given.
#pragma once

#include <optional>
#include <string_view>

namespace vondrel::net {

// After the first "://", or after the first "@" anywhere behind it (the path included), up to the
// first ":" or "/" or the end. None without "://".
std::optional<std::string_view> host_part(std::string_view url);

// From the first ":" behind the start of the host part up to the next "/" or the end. None
// without "://" or without such a ":" (a ":" in the path counts).
std::optional<std::string_view> port_part(std::string_view url);

// Everything after the first "/" behind "://", query and anchor included; never begins with "/".
// None without "://" or without such a "/".
std::optional<std::string_view> path_part(std::string_view url);

}  // namespace vondrel::net
