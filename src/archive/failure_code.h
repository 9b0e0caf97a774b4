// SPDX-License-Identifier: MIT
// The errno that classifies the reason an archive export is failing with: the ZIP writer's
// reasons travel up as text through its steps.
//
// Where a reason is made that a code fits (a refused connection, a timeout, a file that cannot be
// read), note_failure_code() sets it for the calling thread beside the text. The export takes it
// with the reason (fail_export); a reason noted with no code gets the fallback given. The code
// in force is the one noted last before the failure, as the reason is the one made last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vondrel::archive {

void note_failure_code(int code);

// Notes `code`, puts the reason in *why and returns false: a failure of the family's own.
bool fail_with(std::string* why, std::string reason, int code);

// Forgets any code noted; each export calls it first, so a code noted by an attempt that was
// retried with success cannot reach a later failure.
void clear_failure_code();

// Records the export's reason with the code noted (`fallback` when none was), forgets it, and
// returns -1.
int32_t fail_export(std::string_view export_name, std::string_view reason, int fallback);

}  // namespace vondrel::archive
