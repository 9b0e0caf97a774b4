// SPDX-License-Identifier: MIT
// The command line of a started program: built as one text and split into the argument vector
// that the program receives, by the quoting rules of the Windows command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vondrel::process {

// The program in double quotes (a name that begins with a double quote as it is), then a space
// and the parameters unless they are empty.
std::string command_line(std::string_view program, std::string_view parameters);

// The arguments of a command line. The first is the program: up to the next double quote when it
// begins with one, else up to the first blank. The others are separated by blanks (space, tab);
// double quotes group and are dropped, "" inside a group is a literal double quote, and a
// backslash is literal except before a double quote: 2n backslashes and a quote give n
// backslashes and the quote's grouping, 2n+1 give n backslashes and a literal quote.
std::vector<std::string> split_command_line(std::string_view line);

// The text as one argument in double quotes that split_command_line gives back unchanged: the
// backslashes at its end are doubled, so that none escapes the closing quote. The text holds no
// double quote.
std::string quoted_argument(std::string_view text);

}  // namespace vondrel::process
