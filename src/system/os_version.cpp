// SPDX-License-Identifier: MIT
// The operating system's name and version numbers.
#include <array>
#include <utility>

#include "base/text/text_primitives.h"
#include "platform/system_info.h"
#include "system/system_queries.h"

namespace vondrel::system {

namespace {

constexpr std::array<std::pair<int32_t, std::string_view>, 10> kOsNames{{
    {5, "Windows NT3.51"},
    {10000, "Mac OS/X 10"},
    {10100, "Mac OS/X 10.1"},
    {10200, "Mac OS/X 10.2"},
    {10300, "Mac OS/X 10.3"},
    {10400, "Mac OS/X 10.4"},
    {10500, "Mac OS/X 10.5"},
    {10600, "Mac OS/X 10.6"},
    {10700, "Mac OS/X 10.7"},
    {10800, "Mac OS/X 10.8"},
}};

// The code for "any other system": the classifier knows only the Windows platforms.
constexpr int32_t kUnclassified = 200;

// Reads a run of decimal digits at `at`; false when there is none.
bool read_number(std::string_view s, std::size_t& at, int64_t& value) {
  std::size_t start = at;
  value = 0;
  while (at < s.size() && s[at] >= '0' && s[at] <= '9' && at - start < 9)
    value = value * 10 + (s[at++] - '0');
  return at > start;
}

}  // namespace

int32_t os_version_code() { return kUnclassified; }

std::string_view os_name(int32_t code) {
  for (const auto& [c, name] : kOsNames)
    if (c == code) return name;
  return {};
}

void os_version(Output& out) { out.append(os_name(os_version_code())); }

void version_text(std::string_view release, Output& out) {
  std::size_t at = 0;
  int64_t major = 0;
  int64_t minor = 0;
  if (!read_number(release, at, major) || at >= release.size() || release[at] != '.') return;
  ++at;
  if (!read_number(release, at, minor)) return;
  text::decimal(kLinuxPlatform, out);
  out.push_back('.');
  text::decimal(major, out);
  out.push_back('.');
  text::decimal(minor, out);
}

void os_build(Output& out) { version_text(platform::kernel_release(), out); }

}  // namespace vondrel::system
