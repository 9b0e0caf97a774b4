// SPDX-License-Identifier: MIT
// Simple questions about the machine and its user, answered afresh on every call.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::system {

void computer_name(Output& out);
void user_name(Output& out);
int32_t cpu_count();
void memory(int32_t which, Output& out);
void os_version(Output& out);
void os_build(Output& out);
void default_language(Output& out);
void list_printers(Output& out);

// The classifier's code of the running system and the name table that turns a code into text.
int32_t os_version_code();
std::string_view os_name(int32_t code);

// The platform number that stands for Linux in the version text.
inline constexpr int32_t kLinuxPlatform = 4;

// "<platform>.<major>.<minor>" from a kernel release text such as "6.1.0-18-amd64"; nothing is
// written when the release does not begin with two numbers.
void version_text(std::string_view kernel_release, Output& out);

// The primary language identifier of a locale name ("en_US.UTF-8" gives 0x09), -1 when the
// locale names no language of the table.
int32_t primary_language(std::string_view locale);
// The table's name of a primary language identifier; empty when it has no row.
std::string_view language_name(int32_t primary_language);

}  // namespace vondrel::system
