// SPDX-License-Identifier: MIT
// Questions about the machine, the user and the kernel, answered by the system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vondrel::platform {

// The identifier of the calling process.
int own_process_id();

// The host name in full (uname's node name); empty when the system gives none.
std::string host_name();

// The host's fully qualified name as a mail server would take it: the host name when it holds a
// ".", else the host name and the resolver's local domain (resolv.conf's "domain", or the first
// "search" domain, or LOCALDOMAIN), else the host name alone; empty when the system gives none.
// Nothing is looked up over the network.
std::string fully_qualified_host_name();

// The login name of the effective user from the password database; empty when the user has none.
std::string effective_user_name();

// Processors online now; 0 when the system does not say.
int online_processors();

// Processors the calling thread may run on (its affinity mask, as taskset sets it); at least 1.
int usable_processors();

// Figures of /proc/meminfo, in bytes.
struct RamFigures {
  uint64_t total = 0;
  uint64_t available = 0;  // MemAvailable: what can be given to programs without swapping
  uint64_t swap_total = 0;
  uint64_t swap_free = 0;
};
std::optional<RamFigures> ram_figures();

// The address space of the calling process, in bytes.
struct AddressSpace {
  uint64_t total = 0;   // the user part of the address space, lowered to RLIMIT_AS when that is set
  uint64_t mapped = 0;  // everything mapped now (VmSize)
};
std::optional<AddressSpace> address_space();

// The size of a memory page in bytes.
uint64_t page_size();

// The kernel's release text ("6.1.0-18-amd64"); empty on failure.
std::string kernel_release();

// The locale that names the user's language: the first non-empty of LC_ALL, LC_MESSAGES and LANG;
// empty when none is set.
std::string messages_locale();

}  // namespace vondrel::platform
