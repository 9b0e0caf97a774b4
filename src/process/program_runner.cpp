// SPDX-License-Identifier: MIT
#include "process/program_runner.h"

#include <mutex>
#include <string>
#include <vector>

#include "base/lifecycle/lifecycle.h"
#include "platform/clock.h"
#include "platform/process_spawn.h"
#include "process/command_line.h"

namespace vondrel::process {

struct Program {
  platform::ChildProcess child;
  int32_t process_id = -1;
  bool ended = false;          // reaped: the identifier may already belong to another process
  bool output_closed = false;  // the program closed its output; only its end is left to wait for
  // Output read past the last line handed out: pending.substr(pending_at).
  std::string pending;
  std::size_t pending_at = 0;
};

namespace {

// How long unload waits, in all, for programs that are still running to end.
constexpr int kUnloadGraceMs = 250;
// The room in which a line is collected, and the least free room left for a read.
constexpr std::size_t kLineRoom = 4096;
constexpr std::size_t kLeastFreeRoom = 512;

void reap_on_call();

// Gives up the descriptors of a child; one that is still running is reaped later, by its
// identifier: that stays ours until we reap it, and a host that opens many documents whose
// programs keep running would otherwise hold a descriptor for each.
void close_process_of(platform::ChildProcess& child, bool& ended) {
  if (!ended) ended = platform::reap_if_ended(child);
  platform::close_process(child);
}

// The records handed out and the programs let go whose end has not been seen yet (they would
// stay zombies without a wait). The lock is held only for the lists and non-blocking waits,
// never across a wait for a program.
struct Registry {
  std::mutex lock;  // the host's threads may start, read and close programs at the same time
  std::vector<Program*> records;
  std::vector<platform::ChildProcess> let_go;

  Registry() = default;
  Registry(const Registry&) = delete;
  ~Registry();

  // Reaps the programs let go that have ended since the last call. While some are still
  // running, every export call of the library reaps them, so none stays a zombie past the next
  // call.
  void reap_let_go() {
    std::lock_guard guard(lock);
    reap_let_go_locked();
  }

  void reap_let_go_locked() {
    std::erase_if(let_go, [](platform::ChildProcess& child) {
      if (!platform::reap_if_ended(child)) return false;
      platform::close_process(child);
      return true;
    });
    base::set_call_hook(let_go.empty() ? nullptr : reap_on_call);
  }

  void let_go_of(platform::ChildProcess child, bool ended) {
    close_process_of(child, ended);
    if (ended) return;
    std::lock_guard guard(lock);
    let_go.push_back(child);
    base::set_call_hook(reap_on_call);
  }
};

// Made on first use; the unload sequence destroys it, letting go of every program.
constinit base::UntilUnload<Registry> g_registry{base::ReleaseOrder{400}};

// Runs on every export call while programs let go are running: a thread that finds another one
// reaping leaves it to that one.
void reap_on_call() {
  Registry* r = g_registry.get_if();
  if (!r) return;
  std::unique_lock guard(r->lock, std::try_to_lock);
  if (guard.owns_lock()) r->reap_let_go_locked();
}

Registry::~Registry() {
  std::vector<Program*> kept;
  std::vector<platform::ChildProcess> running;
  {
    std::lock_guard guard(lock);
    kept.swap(records);
    for (Program* p : kept) {
      close_process_of(p->child, p->ended);
      if (!p->ended) let_go.push_back(p->child);
      delete p;
    }
    reap_let_go_locked();
    running.swap(let_go);
    base::set_call_hook(nullptr);
  }
  // A program let go just before unload (a "kill", say) usually ends within moments; one that
  // keeps running is left to run, and no longer watched. All of them share one grace period.
  const platform::Deadline grace(kUnloadGraceMs);
  for (auto& child : running) {
    if (!grace.expired()) platform::wait_for_end(child, grace.left_ms());
    platform::close_process(child);
  }
}

// The folder a document opened by xdg-open starts in when none is given: the program's folder,
// up to and including its last "/" unless that is its first character.
std::string folder_of(std::string_view program) {
  std::size_t at = program.rfind('/');
  if (at == std::string_view::npos || at == 0) return {};
  return std::string(program.substr(0, at + 1));
}

std::size_t find_break(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] == '\r' || s[i] == '\n') return i;
  return std::string_view::npos;
}

// A LF ends a line at once; a CR only once the next byte is known (it may be the LF of CR LF).
bool break_complete(std::string_view s, std::size_t at) {
  return s[at] == '\n' || at + 1 < s.size();
}

std::size_t break_length(std::string_view s, std::size_t at) {
  return s[at] == '\r' && at + 1 < s.size() && s[at + 1] == '\n' ? 2 : 1;
}

std::string_view pending_text(const Program& p) {
  return std::string_view(p.pending).substr(p.pending_at);
}

void clear_pending(Program& p) {
  p.pending.clear();
  p.pending_at = 0;
}

}  // namespace

RunResult run_program(std::string_view program, std::string_view parameters,
                      std::string_view working_folder, int32_t flags) {
  Registry& r = g_registry.get();
  r.reap_let_go();
  const bool keep = flags & kKeep;
  const bool hide = flags & kHide;
  const bool read_output = flags & kReadOutput;

  platform::SpawnOptions options;
  options.working_folder = working_folder;
  options.capture_output = keep && read_output;
  options.quiet = hide;
  auto child =
      platform::spawn_program(split_command_line(command_line(program, parameters)), options);
  int32_t pid = child ? child->pid : -1;
  if (!child) {
    if (read_output) return {};
    // xdg-open opens one document and passes it no parameters.
    options.capture_output = false;
    if (working_folder.empty()) options.working_folder = folder_of(program);
    child = platform::spawn_program({"xdg-open", std::string(program)}, options);
    if (!child) return {};
  }
  if (!keep) {
    r.let_go_of(*child, false);
    return {true, nullptr};
  }
  auto* record = new Program;
  record->child = *child;
  record->process_id = pid;
  std::lock_guard guard(r.lock);
  r.records.push_back(record);
  return {true, record};
}

bool program_running(Program& p) {
  // Output still waiting counts as running whether the program has ended or not, so the check
  // of the process can wait until the pending text is used up.
  if (!pending_text(p).empty()) return true;
  if (!p.ended) {
    if (!platform::reap_if_ended(p.child)) return true;
    p.ended = true;
  }
  if (p.child.output_fd < 0) return false;
  return platform::bytes_waiting(p.child.output_fd) > 0;
}

std::size_t available_output(const Program& p) {
  return platform::bytes_waiting(p.child.output_fd) + pending_text(p).size();
}

void read_output_line(Program& p, Output& out) {
  std::string_view waiting = pending_text(p);
  std::size_t at = find_break(waiting, 0);
  if (at != std::string_view::npos && break_complete(waiting, at)) {
    out.append(waiting.substr(0, at));
    p.pending_at += at + break_length(waiting, at);
    if (p.pending_at >= p.pending.size()) clear_pending(p);
    return;
  }

  // No whole line is waiting: collect in the output, reading straight into it.
  const std::size_t start = out.size();
  std::size_t collected = waiting.size();
  out.append(waiting);
  clear_pending(p);
  std::size_t scan = at != std::string_view::npos ? at : collected;
  std::size_t room = kLineRoom;
  for (;;) {
    std::string_view got(out.data() + start, collected);
    at = find_break(got, scan);
    if (at != std::string_view::npos && break_complete(got, at)) {
      std::size_t after = at + break_length(got, at);
      p.pending.assign(got.data() + after, collected - after);
      out.truncate(start + at);
      return;
    }
    scan = at != std::string_view::npos ? at : collected;
    if (room < collected + kLeastFreeRoom) room = collected + kLineRoom;
    std::size_t free = room - collected;
    char* into = out.reserve(free);
    long n = platform::read_some(p.child.output_fd, into, free);
    std::size_t used = n > 0 ? static_cast<std::size_t>(n) : 0;
    out.give_back(free - used);
    if (used == 0) return;  // the output has ended: the line is all that was collected
    collected += used;
  }
}

void wait_for_output(Program& p) {
  if (p.ended) return;
  if (platform::wait_for_output_or_end(p.child, !p.output_closed)) p.output_closed = true;
}

int32_t process_id(const Program& p) { return p.process_id; }

void close_program(Program* p) {
  if (!p) return;
  Registry& r = g_registry.get();
  {
    std::lock_guard guard(r.lock);
    std::erase(r.records, p);
  }
  r.let_go_of(p->child, p->ended);
  delete p;
}

}  // namespace vondrel::process
