// SPDX-License-Identifier: MIT
// The program runner: starts a program with parameters and, when asked, keeps a record of it
// through which its standard output is read line by line while it runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/call/output.h"

namespace vondrel::process {

// Run flags; the commands use kKeep alone and kHide | kKeep | kReadOutput.
inline constexpr int32_t kHide = 2;        // no terminal input, output not asked for goes nowhere
inline constexpr int32_t kKeep = 4;        // hand back a record of the program
inline constexpr int32_t kReadOutput = 8;  // with kKeep: the program's standard output is read here

struct Program;

struct RunResult {
  bool started = false;
  Program* record = nullptr;  // with kKeep, until close_program
};

// Starts the program (looked up on PATH) with the parameters split by the command-line rules of
// command_line.h, in the working folder when one is given. When it cannot be started and no output
// is to be read, the program is opened as a document with xdg-open instead, in the given folder
// or else the program's own folder. Every failure leaves nothing open.
RunResult run_program(std::string_view program, std::string_view parameters,
                      std::string_view working_folder, int32_t flags);

// Whether the program has not ended yet or output of it is still waiting to be read.
bool program_running(Program& program);

// Bytes of output that can be read without waiting.
std::size_t available_output(const Program& program);

// Appends the next line of output without its break (LF, CR or CR LF) to `out`, waiting for the
// rest of a partial line; at the end of the output, whatever is left (a last CR included).
void read_output_line(Program& program, Output& out);

// Waits until output arrives or the program ends: what a reader does instead of asking again
// at once while available_output() is 0.
void wait_for_output(Program& program);

// The process identifier of the program; -1 when it was opened as a document.
int32_t process_id(const Program& program);

// Releases the record. The program is not stopped; the library reaps it once it has ended.
void close_program(Program* program);

}  // namespace vondrel::process
