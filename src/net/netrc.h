// SPDX-License-Identifier: MIT
// Logins from the user's netrc file, where curl, ftp and mail programs read them: "machine <host>
// login <user> password <secret>" entries, and a "default" entry for every other host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vondrel::net {

struct NetrcLogin {
  std::string login;
  std::string password;
};

// The login of the first "machine" entry named `host` (ASCII case ignored) in the text of a netrc
// file, else of its "default" entry, else nothing. Tokens are separated by white space; a token
// in double quotes may hold white space and backslash escapes. "macdef" definitions (up to the
// next empty line) and "#" comments are skipped.
std::optional<NetrcLogin> netrc_entry(std::string_view text, std::string_view host);

// The login for `host` from the file that $NETRC names, else ~/.netrc. Nothing when the file is
// missing or has no entry for the host; nothing too, with the reason in `why`, when it is not
// private to the user (it holds passwords, so a file that others may read is not used) or cannot
// be read.
std::optional<NetrcLogin> netrc_login(std::string_view host, std::string* why);

}  // namespace vondrel::net
