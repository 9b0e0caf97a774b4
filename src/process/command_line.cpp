// SPDX-License-Identifier: MIT
#include "process/command_line.h"

#include <algorithm>

namespace vondrel::process {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string command_line(std::string_view program, std::string_view parameters) {
  std::string line;
  if (!program.empty() && program.front() == '"') {
    line = program;
  } else {
    // The 3 extra bytes are the two quotes and the separating space.
    line.reserve(program.size() + parameters.size() + 3);
    line += '"';
    line += program;
    line += '"';
  }
  if (!parameters.empty()) {
    line += ' ';
    line += parameters;
  }
  return line;
}

std::vector<std::string> split_command_line(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  const std::size_t n = line.size();

  std::string program;
  if (i < n && line[i] == '"') {
    std::size_t close = line.find('"', i + 1);
    // Without a closing quote the program takes the whole rest of the line and no arguments
    // follow.
    if (close == std::string_view::npos) close = n;
    program = line.substr(i + 1, close - i - 1);
    i = close < n ? close + 1 : n;
  } else {
    while (i < n && !blank(line[i])) program += line[i++];
  }
  // Pushed even when empty, so the result always has a first element.
  args.push_back(std::move(program));

  for (;;) {
    while (i < n && blank(line[i])) ++i;
    if (i >= n) break;
    // A non-blank character is certain here, so an empty argument arises only from quotes, as in
    // "".
    std::string arg;
    bool grouped = false;
    while (i < n) {
      char c = line[i];
      if (!grouped && blank(c)) break;
      if (c == '\\') {
        std::size_t run = 0;
        while (i < n && line[i] == '\\') ++run, ++i;
        // Three backslashes and a quote give run 3: one backslash, then a literal quote. After an
        // even run the quote stays unread, and the next pass toggles grouping with it.
        if (i < n && line[i] == '"') {
          arg.append(run / 2, '\\');
          if (run % 2 == 1) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(run, '\\');
        }
      } else if (c == '"') {
        // Grouping stays on after the pair: "a""b" gives a"b.
        if (grouped && i + 1 < n && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          grouped = !grouped;
          ++i;
        }
      } else {
        arg += c;
        ++i;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

std::string quoted_argument(std::string_view text) {
  std::size_t trailing = text.size() - std::min(text.size(), text.find_last_not_of('\\') + 1);
  std::string quoted;
  quoted.reserve(text.size() + trailing + 2);
  quoted += '"';
  quoted += text;
  quoted.append(trailing, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace vondrel::process
