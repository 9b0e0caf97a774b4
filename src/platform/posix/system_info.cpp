// SPDX-License-Identifier: MIT
#include "platform/system_info.h"

#include <netinet/in.h>
#include <pwd.h>
#include <resolv.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/environment.h"

namespace vondrel::platform {

namespace {

// The user part of the x86-64 address space with four-level page tables: 2^47 bytes less the
// guard page at its top. The kernel hands out addresses above it only to programs that ask for
// them explicitly, so this is what a process can use.
constexpr uint64_t kUserAddressSpace = (uint64_t{1} << 47) - 4096;

// Reads "Name:   <number> kB" lines of a /proc file into the figures asked for, in bytes.
struct KilobyteField {
  const char* name;
  // Not owned: it must stay valid for the whole read, and it may already be written when the read
  // as a whole fails.
  uint64_t* into;
  bool found = false;
};

// True only if every field turned up, so callers never take a missing figure for zero. The line
// "MemTotal:   2048 kB" stores 2048 * 1024 = 2097152.
bool read_kilobyte_fields(const char* path, std::vector<KilobyteField>& fields) {
  FILE* f = std::fopen(path, "re");
  if (!f) return false;
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    for (auto& field : fields) {
      std::size_t n = std::strlen(field.name);
      // The colon must follow at once, or a name would also match longer names that begin with it.
      // Reading line[n] is in bounds because the n characters before it matched.
      if (std::strncmp(line, field.name, n) != 0 || line[n] != ':') continue;
      *field.into = std::strtoull(line + n + 1, nullptr, 10) * 1024;
      field.found = true;
    }
  }
  std::fclose(f);
  for (auto& field : fields)
    if (!field.found) return false;
  return true;
}

}  // namespace

int own_process_id() { return static_cast<int>(getpid()); }

std::string host_name() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return names.nodename;
}

std::string effective_user_name() {
  // This is only a starting size, and -1 when the system states none.
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    // ERANGE means the entry did not fit, so the lookup is repeated with twice the room; any other
    // result ends the loop.
    if (rc != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  // pw_name points into buffer, so it is copied into the returned string before buffer goes. A
  // user id without an entry leaves found null and gives "".
  return found && found->pw_name ? found->pw_name : "";
}

int online_processors() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 0;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask can allow fewer processors than are online. If it cannot be read, the online
  // count stands in, and the result is at least 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  int online = online_processors();
  return online > 0 ? online : 1;
}

std::optional<RamFigures> ram_figures() {
  RamFigures r;
  std::vector<KilobyteField> fields{{"MemTotal", &r.total},
                                    {"MemAvailable", &r.available},
                                    {"SwapTotal", &r.swap_total},
                                    {"SwapFree", &r.swap_free}};
  if (!read_kilobyte_fields("/proc/meminfo", fields)) return std::nullopt;
  return r;
}

std::optional<AddressSpace> address_space() {
  AddressSpace a;
  a.total = kUserAddressSpace;
  rlimit limit{};
  // A limit only ever lowers the total: with a soft limit of 4 GiB, total becomes 4294967296.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      limit.rlim_cur < a.total)
    a.total = limit.rlim_cur;
  std::vector<KilobyteField> fields{{"VmSize", &a.mapped}};
  if (!read_kilobyte_fields("/proc/self/status", fields)) return std::nullopt;
  return a;
}

uint64_t page_size() {
  long n = sysconf(_SC_PAGESIZE);
  return n > 0 ? static_cast<uint64_t>(n) : 4096;
}

std::string kernel_release() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return names.release;
}

std::string messages_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    // The first non-empty variable wins, so LC_ALL overrides the others and an empty one counts as
    // unset.
    if (std::string value = environment_value(name); !value.empty()) return value;
  }
  return {};
}

std::string fully_qualified_host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte is held back and stays zero, so a cut-off name is still terminated.
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return {};
  std::string host(name);
  if (host.find('.') != std::string::npos) return host;
  // The resolver's own state, so that nothing is shared with other threads.
  struct __res_state resolver {};
  if (res_ninit(&resolver) != 0) return host;
  // Copied before res_nclose ends the use of the state, with the length bounded by the array.
  std::string domain(resolver.defdname, strnlen(resolver.defdname, sizeof resolver.defdname));
  res_nclose(&resolver);
  while (domain.starts_with('.')) domain.erase(0, 1);
  while (domain.ends_with('.')) domain.pop_back();
  // Host "web1" with domain ".example.org." gives "web1.example.org".
  return domain.empty() ? host : host + "." + domain;
}

}  // namespace vondrel::platform
