// SPDX-License-Identifier: MIT
// The "ps -A" listing: the command column found from any header, and any line split into its
// process identifier and command, against a plain reading of blank-separated fields.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "process/process_commands.h"

using namespace vondrel;
using fuzz::require;

namespace {

// CR and LF count as blanks because only the first LF cuts the input, so the line may hold further
// ones.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

struct Field {
  std::size_t at;
  std::string text;
};

// A field opens at a byte that is first or follows a blank, so fields.back() exists whenever a
// byte is appended. " 12 ab" gives "12" at 1 and "ab" at 4.
std::vector<Field> plain_fields(std::string_view line) {
  std::vector<Field> fields;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (blank(line[i])) continue;
    if (i == 0 || blank(line[i - 1])) fields.push_back({i, ""});
    fields.back().text += line[i];
  }
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::size_t cut = bytes.find('\n');
  const std::string_view header = bytes.substr(0, cut);
  const std::string_view line = cut == std::string_view::npos ? "" : bytes.substr(cut + 1);

  const std::vector<Field> names = plain_fields(header);
  // Expected when no field is exactly CMD or COMMAND; otherwise the first such field's index
  // counts, which is 0 if it leads the header.
  std::size_t expected_before = 3;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].text == "CMD" || names[i].text == "COMMAND") {
      expected_before = i;
      break;
    }
  }
  const std::size_t before = process::fields_before_command(header);
  require(before == expected_before, "the fields before the command column");

  // The line is read with the header's count and with a few others.
  for (std::size_t count :
       {before, std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
    const std::vector<Field> fields = plain_fields(line);
    // At most nine digits, leading zeros included, so the largest identifier accepted is
    // 999999999.
    const bool numeric = !fields.empty() && fields[0].text.size() <= 9 &&
                         fields[0].text.find_first_not_of("0123456789") == std::string::npos;
    // A count of zero lists nothing, and having more than count fields makes fields[count] below
    // valid.
    const bool expected = count > 0 && fields.size() > count && numeric;
    process::ListedProcess found{"unset", "unset"};
    const bool listed = process::listed_process(line, count, found);
    require(listed == expected, "whether the line lists a process");
    if (!listed) continue;
    require(found.pid == fields[0].text, "the process identifier is the first field");
    // Inner blanks stay: with a count of 3, "12 ? 0:00 a b " gives "a b" from offset 10.
    std::string_view command = line.substr(fields[count].at);
    while (!command.empty() && blank(command.back())) command.remove_suffix(1);
    require(found.command == command, "the command runs from its field to the line's end");
    // Equal text could also come from a copy, so the address is compared too.
    require(found.command.data() == line.data() + fields[count].at,
            "the command is a view into the line");
  }
  return 0;
}
