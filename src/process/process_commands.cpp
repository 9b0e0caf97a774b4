#include "process/process_commands.h"

#include <algorithm>
#include <string>

#include "base/path_part.h"
#include "base/text_primitives.h"
#include "process/program_runner.h"

namespace vondrel::process {

namespace {

constexpr int32_t kListingFlags = kHide | kKeep | kReadOutput;

// Hands each line of the program's output, with a CR appended, to `take` until it returns false
// or the output ends. The lines are collected at the end of `room` and removed again.
template <class Take>
void each_line(Program& program, Output& room, Take take) {
  while (program_running(program)) {
    if (available_output(program) == 0) {
      wait_for_output(program);
      continue;
    }
    const std::size_t start = room.size();
    read_output_line(program, room);
    room.push_back('\r');
    bool more = take(room.view().substr(start));
    room.truncate(start);
    if (!more) break;
  }
}

// The first line of the process listing that contains the name, scanned (trimmed of spaces);
// false when the listing cannot be had or no line contains the name.
bool first_listing_line_with(std::string_view name, Output& room, std::string& found) {
  RunResult ps = run_program("ps", "-A", "", kListingFlags);
  if (!ps.record) return false;
  bool matched = false;
  each_line(*ps.record, room, [&](std::string_view line) {
    std::string_view scanned = text::trim_spaces(line);
    if (text::find_from(scanned, name, 1) == 0) return true;
    found.assign(scanned);
    matched = true;
    return false;
  });
  close_program(ps.record);
  return matched;
}

// The text before the first space of a scanned line (empty when it has none).
std::string_view first_field(std::string_view line) {
  return text::middle(line, 1, text::find_from(line, " ", 1) - 1);
}

// Removes the spaces at both ends of a text in place.
void trim_in_place(std::string& s) {
  std::size_t lead = 0;
  while (lead < s.size() && s[lead] == ' ') ++lead;
  s.erase(0, lead);
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

std::string_view folder_part(std::string_view path) {
  if (!path.empty() && path.front() == '"') path.remove_prefix(1);
  std::string_view before_bar = path.substr(0, path.find('|'));
  std::size_t at = before_bar.find_last_of("/\\");
  return at == std::string_view::npos ? std::string_view() : path.substr(0, at + 1);
}

int32_t run_application(std::string_view path) {
  std::string document(folder_part(path));
  document += files::file_part(path);
  // A path in double quotes ends at its closing quote; whatever follows it is dropped. So the
  // document can hold no double quote that would end the quoted parameter early.
  if (!path.empty() && path.front() == '"' && !document.empty() && document.front() == '"')
    document.erase(0, 1);
  document.resize(std::min(document.size(), document.find('"')));
  RunResult opened = run_program("xdg-open", "\"" + document + "\"", "", kKeep);
  close_program(opened.record);
  return 0;
}

void get_pid(std::string_view name, Output& out) {
  std::string line;
  if (!first_listing_line_with(name, out, line)) return;
  out.append(first_field(line));
}

int32_t kill_process(std::string_view name) {
  // A value export leaves the result area as it is (the name may be a text result read in place).
  Output room;
  std::string line;
  if (!first_listing_line_with(name, room, line)) return 0;
  std::string parameters = "-9 ";
  parameters += first_field(line);
  RunResult kill = run_program("kill", parameters, "", kKeep);
  close_program(kill.record);
  return 0;
}

void get_usb_serial(Output& out) {
  RunResult profiler = run_program("system_profiler", "SPUSBDataType", "", kListingFlags);
  if (!profiler.record) return;
  std::string report;
  each_line(*profiler.record, out, [&](std::string_view line) {
    report += line;
    trim_in_place(report);
    return true;
  });
  close_program(profiler.record);
  usb_serial_of(report, out);
}

void usb_serial_of(std::string_view report, Output& out) {
  std::string_view serial;
  int32_t start = 1;
  int32_t removable;
  do {
    removable = text::find_from(report, "Removable Media: Yes", start);
    // The next search starts inside the marker just found, or right at the end of the serial
    // value taken: skipping further there could step over the next device's marker.
    start = removable + 15;
    if (removable > 0) {
      int32_t marker = text::find_from(report, "Serial Number:", removable);
      if (marker > 0) {
        int32_t end = text::find_from(report, " ", marker + 15);
        serial = text::trim_spaces(text::middle(report, marker, end - marker));
        removable = start = end;
      }
    }
  } while (removable != 0);
  out.append(serial);
}

}  // namespace vondrel::process
