// SPDX-License-Identifier: MIT
// What the FTP and SMTP clients read out of a server's replies, beyond the reply code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/reply_lines.h"

namespace vondrel::net {

// The port of a "229 Entering Extended Passive Mode (|||6446|)" reply: the same delimiter three
// times, the port, the delimiter again. Nullopt for any other text or the port 0.
std::optional<uint16_t> epsv_port(const Reply& reply);

// The port of a "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)" reply. The address it names is
// not used: the data connection goes to the server the control connection reached, so a reply
// cannot point the upload at another machine. Nullopt for any other text or the port 0.
std::optional<uint16_t> pasv_port(const Reply& reply);

// Whether the EHLO reply lists the extension: its lines after the first name one keyword each
// (any letter case), followed by parameters.
bool offers(const Reply& ehlo, std::string_view keyword);

}  // namespace vondrel::net
