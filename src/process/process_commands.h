// SPDX-License-Identifier: MIT
// Commands that run system tools through the program runner and read what they print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::process {

// Opens the document or program with xdg-open; 0 when xdg-open started, -1 with a reason.
int32_t run_application(std::string_view path);
// The process identifier of the first process in "ps -A" (after its header) whose command column
// contains the name; the empty text when none does or the name is empty.
void get_pid(std::string_view name, Output& out);
// Sends SIGKILL to the first such process that is neither process 1 nor this process; 0 when the
// signal was sent, -1 with a reason when none fits or the signal failed.
int32_t kill_process(std::string_view name);
// The serial entry of the last removable USB device: from the report of system_profiler where
// that exists, else from the storage devices sysfs lists; the empty text when none has a serial,
// and with a reason as well when sysfs cannot be read.
void get_usb_serial(Output& out);

// A line of the process listing: its process identifier (the first field) and its command column
// (the rest of the line from the field under the header's CMD or COMMAND).
struct ListedProcess {
  std::string_view pid;
  std::string_view command;
};

// How many fields come before the command column, from the listing's header line: "PID TTY TIME
// CMD" on Linux. Three when the header names no command column.
std::size_t fields_before_command(std::string_view header);

// A listing line split into its parts; false for a line that lists no process (no numeric
// identifier, or nothing in the command column).
bool listed_process(std::string_view line, std::size_t before_command, ListedProcess& found);

// The serial entry of a USB report (lines separated by CR): "Serial Number:" and what follows up
// to the next space, behind the last "Removable Media: Yes" that has one; empty when none has.
void usb_serial_of(std::string_view report, Output& out);

}  // namespace vondrel::process
