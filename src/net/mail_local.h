// SPDX-License-Identifier: MIT
// What the mail client reads from this machine: the date line of the local time now, the name it
// greets the server with, and a new message ID.
#pragma once

#include <string>
#include <string_view>

namespace vondrel::net {

// The message's date line for the current local time, with the zone offset in effect now.
std::string local_date_line();

// The host's fully qualified name, as servers that check the EHLO name want it: the host name,
// completed with the resolver's local domain when it has no "."; "localhost" when the system
// gives no name, or one that could break a protocol line.
std::string client_name();

// A message ID of its own for each call: "<" 32 random hexadecimal digits "@" the client name
// given ">" ("localhost" for a name that is not a plain domain).
std::string new_message_id(std::string_view host);

}  // namespace vondrel::net
