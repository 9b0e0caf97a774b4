// SPDX-License-Identifier: MIT
#include "process/process_commands.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "base/call/last_error.h"
#include "base/text/ascii.h"
#include "base/text/path_part.h"
#include "base/text/text_primitives.h"
#include "platform/file_system.h"
#include "platform/process_spawn.h"
#include "platform/system_info.h"
#include "platform/usb_devices.h"
#include "process/command_line.h"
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

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The fields of a line, each as a view into it.
std::vector<std::string_view> fields_of(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    if (end > at) fields.push_back(line.substr(at, end - at));
    at = end;
  }
  return fields;
}

}  // namespace

std::size_t fields_before_command(std::string_view header) {
  std::vector<std::string_view> fields = fields_of(header);
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i] == "CMD" || fields[i] == "COMMAND") return i;
  return 3;
}

bool listed_process(std::string_view line, std::size_t before_command, ListedProcess& found) {
  std::vector<std::string_view> fields = fields_of(line);
  if (fields.size() <= before_command || before_command == 0) return false;
  std::string_view pid = fields[0];
  if (pid.empty() || pid.size() > 9 ||
      !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  std::string_view command =
      line.substr(static_cast<std::size_t>(fields[before_command].data() - line.data()));
  while (!command.empty() && is_blank(command.back())) command.remove_suffix(1);
  found = {pid, command};
  return true;
}

namespace {

enum class Listing { found, none, unreadable };

// Walks the lines of "ps -A" after its header and calls `accept(pid)` for each process whose
// command column contains the name (anywhere in it), until accept returns true. The listing's
// own line (ps itself) is passed over.
template <class Accept>
Listing find_in_listing(std::string_view name, Output& room, Accept accept) {
  if (name.empty()) return Listing::none;
  RunResult ps = run_program("ps", "-A", "", kListingFlags);
  if (!ps.record) return Listing::unreadable;
  const std::string own_line = std::to_string(process_id(*ps.record));
  bool header = true, found = false;
  std::size_t before_command = 3;
  each_line(*ps.record, room, [&](std::string_view line) {
    if (header) {
      header = false;
      before_command = fields_before_command(line);
      return true;
    }
    ListedProcess process;
    if (!listed_process(line, before_command, process) || process.pid == own_line ||
        process.command.find(name) == std::string_view::npos)
      return true;
    found = accept(process.pid);
    return !found;
  });
  close_program(ps.record);
  return found ? Listing::found : Listing::none;
}

// Whether the text starts with a URL scheme of two or more characters and a ":".
bool is_url(std::string_view text) {
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon < 2 || !text::is_ascii_letter(text[0])) return false;
  for (char c : text.substr(1, colon - 1))
    if (!text::is_ascii_letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
      return false;
  return true;
}

// Records why no process id was found in the listing; gives -1.
int32_t listing_failed(std::string_view export_name, Listing listing, std::string_view name) {
  if (listing == Listing::unreadable)
    return base::fail(export_name, "the process list (ps -A) could not be read");
  if (name.empty()) return base::fail(export_name, "no process name", EINVAL);
  return base::fail(export_name, "no running program fits the name", ESRCH);
}

}  // namespace

int32_t run_application(std::string_view path) {
  std::string document(files::folder_part(path));
  document += files::file_part(path);
  // A path in double quotes ends at its closing quote; whatever follows it is dropped. So the
  // document can hold no double quote that would end the quoted parameter early.
  if (!path.empty() && path.front() == '"' && !document.empty() && document.front() == '"')
    document.erase(0, 1);
  document.resize(std::min(document.size(), document.find('"')));
  // xdg-open started for a file that is not there only complains later, where the caller cannot
  // see it; a URL ("https://...", "mailto:...") is left to it.
  if (!is_url(document)) {
    errno = 0;
    if (document.empty()) return base::fail("RunApplication", "no path", EINVAL);
    if (!platform::file_info(document, true)) {
      int error = errno != 0 ? errno : ENOENT;
      return base::fail("RunApplication", document + ": " + base::error_text(error), error);
    }
  }
  // A relative name that begins with "-" would reach xdg-open as an option ("--help"); the same
  // file under "./" cannot.
  if (!document.empty() && document.front() == '-') document.insert(0, "./");
  // Hidden: what xdg-open and the program it starts print goes to /dev/null, never to the host's
  // standard output and error.
  RunResult opened = run_program("xdg-open", quoted_argument(document), "", kHide | kKeep);
  close_program(opened.record);
  if (!opened.started) return base::fail("RunApplication", "xdg-open could not be started");
  return 0;
}

void get_pid(std::string_view name, Output& out) {
  std::string pid;
  Listing listing = find_in_listing(name, out, [&](std::string_view p) {
    pid.assign(p);
    return true;
  });
  if (pid.empty()) listing_failed("GetPID", listing, name);
  out.append(pid);
}

int32_t kill_process(std::string_view name) {
  constexpr std::string_view kExport = "KillProcess";
  // A value export leaves the result area as it is (the name may be a text result read in place).
  Output room;
  // Process 1 and the host's own process are never ended: a name that fits them passes on to
  // the next process that fits.
  const std::string init = "1", own = std::to_string(platform::own_process_id());
  bool passed_over = false;
  std::string pid;
  Listing listing = find_in_listing(name, room, [&](std::string_view p) {
    if (p == init || p == own) {
      passed_over = true;
      return false;
    }
    pid.assign(p);
    return true;
  });
  if (listing == Listing::none && passed_over && !name.empty())
    return base::fail(kExport, "only process 1 or this process fits the name; neither is ended",
                      EPERM);
  if (listing != Listing::found) return listing_failed(kExport, listing, name);
  if (int error = platform::kill_process_id(std::stoi(pid))) return base::fail(kExport, error);
  return 0;
}

namespace {

// The serial of the last removable storage device in bus and port order, as the USB report gives
// it: "Serial Number: ", the serial and a CR. A storage device counts when it is plugged into a
// port a user reaches or one of its disks is flagged removable; one without a serial is passed
// over.
void sysfs_usb_serial(Output& out) {
  std::optional<std::vector<platform::UsbDevice>> devices = platform::usb_devices();
  if (!devices) {
    const int error = errno != 0 ? errno : EIO;
    if (error == ENODEV)
      base::fail("GetUSBSerial", "sysfs is not mounted on /sys", ENODEV);
    else
      base::fail("GetUSBSerial",
                 "the USB devices in sysfs could not be read: " + base::error_text(error), error);
    return;
  }
  std::string_view serial;
  for (const platform::UsbDevice& device : *devices) {
    std::string_view value = text::trim_spaces(device.serial);
    if (device.storage && (device.removable_port || device.removable_disk) && !value.empty())
      serial = value;
  }
  if (serial.empty()) return;
  out.append("Serial Number: ");
  out.append(serial);
  out.push_back('\r');
}

}  // namespace

void get_usb_serial(Output& out) {
  RunResult profiler = run_program("system_profiler", "SPUSBDataType", "", kListingFlags);
  // Linux has no USB report of its own: there the devices are read from sysfs instead.
  if (!profiler.record) return sysfs_usb_serial(out);
  std::string report;
  each_line(*profiler.record, out, [&](std::string_view line) {
    report += line;
    report = std::string(text::trim_spaces(report));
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
