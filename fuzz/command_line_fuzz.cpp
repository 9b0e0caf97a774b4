// SPDX-License-Identifier: MIT
// The command-line splitter: any line splits into arguments that, quoted again, split back the
// same; a program and parameters joined into a line give the program back first.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "process/command_line.h"

using namespace vondrel;
using fuzz::require;

namespace {

// An argument in double quotes: a run of backslashes is doubled before a double quote (which is
// then escaped) and before the closing quote, and left as it is elsewhere.
void append_quoted(std::string_view arg, std::string& line) {
  line += '"';
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      line.append(2 * backslashes + 1, '\\');
    } else {
      line.append(backslashes, '\\');
    }
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += '"';
}

// The program goes in quotes unless it holds one, which a quoted program cannot; the splitter
// only gives such a program when it had no blank and did not begin with a quote.
std::string join(const std::vector<std::string>& args) {
  std::string line;
  const std::string& program = args.front();
  if (program.find('"') == std::string::npos) {
    line = '"' + program + '"';
  } else {
    line = program;
  }
  for (std::size_t i = 1; i < args.size(); ++i) {
    line += i % 2 ? " " : " \t ";
    append_quoted(args[i], line);
  }
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::as_text(data, size);
  const std::vector<std::string> args = process::split_command_line(line);
  require(!args.empty(), "there is always a program");
  require(process::split_command_line(join(args)) == args, "quoted arguments split back the same");

  // The input as the program's name and as its parameters.
  const std::size_t cut = line.find('\n');
  const std::string_view program = line.substr(0, cut);
  const std::string_view parameters = cut == std::string_view::npos ? "" : line.substr(cut + 1);
  const std::vector<std::string> joined =
      process::split_command_line(process::command_line(program, parameters));
  if (program.find('"') == std::string_view::npos) {
    require(joined.front() == program, "a program without quotes comes back first");
    const std::vector<std::string> alone =
        process::split_command_line("x " + std::string(parameters));
    require(std::vector<std::string>(joined.begin() + 1, joined.end()) ==
                std::vector<std::string>(alone.begin() + 1, alone.end()),
            "the parameters split as they would behind any program");
  }
  return 0;
}
