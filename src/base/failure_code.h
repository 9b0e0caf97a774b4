// SPDX-License-Identifier: MIT
// The errno that classifies the reason a family is failing with, for families whose reasons
// travel up as text through several layers (the network clients' connection, TLS and dialogues;
// the ZIP writer's steps).
//
// Where a reason is made that a code fits (a refused connection, a timeout, a file that cannot be
// read), note_failure_code() sets it for the calling thread beside the text. The export takes it
// with the reason (fail_export); a reason noted with no code gets the family's fallback. The code
// in force is the one noted last before the failure, as the reason is the one made last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::base {

void note_failure_code(int code);

// Notes `code`, puts the reason in *why and returns false: a failure of the family's own.
bool fail_with(std::string* why, std::string reason, int code);

// Forgets any code noted; each export calls it first, so a code noted by an attempt that was
// retried with success (one passive mode after another) cannot reach a later failure.
void clear_failure_code();

// Records the export's reason with the code noted (`fallback` when none was), forgets it, and
// returns -1.
int32_t fail_export(std::string_view export_name, std::string_view reason, int fallback);

}  // namespace vondrel::base
