// SPDX-License-Identifier: MIT
// Starting the desktop modules' helper programs, and handing a clipboard text to an owner program,
// which keeps offering it after the caller ends.
//
// A clipboard text lives only as long as the client that offers it answers requests, so each
// desktop module hands the text to a small owner program of its own, installed beside the module.
// The program is started directly (no shell) with a pipe on its standard input that carries the
// text (an 8-byte little-endian length, then that many bytes of UTF-8) and a pipe on its standard
// output. It forks the process that stays (so the caller has no child to reap), leaves the
// caller's session, takes the clipboard and writes one byte to its standard output once it holds
// it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace vondrel::desktop {

// The library's side.

// Starts the helper `program` directly (no shell) with `in` and `out` (both above 2) as its
// standard input and output, standard error on /dev/null, no other descriptor of the host's, and
// default signal handling. The child's pid, or -1.
pid_t start_helper(const std::string& program, int in, int out);

// The path of `program` in the folder of the shared object that holds `address`, or empty.
std::string program_beside(const void* address, const char* program);

// Starts `program` and hands it `size` bytes of UTF-8, waiting at most `timeout_ms` for it to take
// the clipboard. Null once it holds the clipboard, else why not (a static text).
const char* hand_text_to_owner(const std::string& program, const char* utf8, std::size_t size,
                               int timeout_ms);

// The owner program's side.

// Forks the process that stays and ends the first one, leaves the caller's session and moves to
// "/". False when that fails.
bool leave_caller();

// Reads the text from standard input; false when the pipe ended before all of it arrived.
bool read_handed_text(std::string& text);

// Tells the library that the clipboard is taken and lets go of standard input and output.
void confirm_taken();

}  // namespace vondrel::desktop
