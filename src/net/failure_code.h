// SPDX-License-Identifier: MIT
// The errno that classifies the reason a client call is failing with.
//
// The clients hand their reasons up as text through many layers (the connection, TLS, the HTTP,
// SMTP and FTP dialogues); where a reason is made that a code fits (a refused connection, a
// timeout, a host that cannot be found, a refused argument), note_failure_code() sets it for the
// calling thread beside the text. The export takes it with the reason (fail_export), and a
// reason noted with no code is the peer's protocol fault, EPROTO. The code in force is the one
// noted last before the failure, as the reason is the one made last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::net {

void note_failure_code(int code);

// Notes `code`, puts the reason in *why and returns false: a failure of the clients' own.
bool fail_with(std::string* why, std::string reason, int code);

// Forgets any code noted; each export calls it first, so a code noted by an attempt that was
// retried with success (one passive mode after another) cannot reach a later failure.
void clear_failure_code();

// Records the export's reason with the code noted (EPROTO when none was), forgets it, returns -1.
int32_t fail_export(std::string_view export_name, std::string_view reason);

}  // namespace vondrel::net
