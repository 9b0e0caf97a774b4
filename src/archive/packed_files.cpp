// SPDX-License-Identifier: MIT
#include "archive/packed_files.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archive/entry_name.h"
#include "archive/failure_code.h"
#include "archive/growing_zip.h"
#include "base/call/last_error.h"
#include "base/call/progress.h"
#include "base/lifecycle/lifecycle.h"
#include "base/text/text_encoding.h"
#include "platform/replacing_file.h"

namespace vondrel::archive {

namespace {

// One open archive. Its own lock serialises the additions to it, so that two threads adding to
// one archive take turns while additions to different archives run side by side.
struct Slot {
  explicit Slot(std::string path) : zip(std::move(path)) {}
  std::mutex lock;
  GrowingZip zip;
};

Failure close_slot(const std::shared_ptr<Slot>& slot) {
  // Waits for an addition under way on another thread. Every addition has been written whole,
  // so there is nothing left to write; an archive that never received an entry wrote nothing.
  std::lock_guard<std::mutex> hold(slot->lock);
  return slot->zip.close();
}

// Open archives by number. A map, not an array, so that a large number costs no more than a
// small one. The table's lock is held only to find, insert or take out a slot, never during a
// slot's work.
struct Table {
  std::mutex lock;
  std::map<int32_t, std::shared_ptr<Slot>> slots;
  // At unload.
  ~Table() {
    for (auto& [number, slot] : slots) close_slot(slot);
  }
};
// Open archives are finished first at unload: they use nothing another release frees.
constinit base::UntilUnload<Table> g_table{base::ReleaseOrder{100}};

// Takes every slot out of the table and closes them; the first failure's reason, if any.
Failure close_all() {
  std::map<int32_t, std::shared_ptr<Slot>> taken;
  if (Table* table = g_table.get_if()) {
    std::lock_guard<std::mutex> hold(table->lock);
    taken.swap(table->slots);
  }
  Failure first_failure;
  for (auto& [number, slot] : taken) {
    Failure failure = close_slot(slot);
    if (!first_failure) first_failure = std::move(failure);
  }
  return first_failure;
}

std::shared_ptr<Slot> find_slot(int32_t number) {
  Table* table = g_table.get_if();
  if (!table) return nullptr;
  std::lock_guard<std::mutex> hold(table->lock);
  auto open = table->slots.find(number);
  return open == table->slots.end() ? nullptr : open->second;
}

std::shared_ptr<Slot> take_slot(int32_t number) {
  Table* table = g_table.get_if();
  if (!table) return nullptr;
  std::lock_guard<std::mutex> hold(table->lock);
  auto open = table->slots.find(number);
  if (open == table->slots.end()) return nullptr;
  std::shared_ptr<Slot> slot = std::move(open->second);
  table->slots.erase(open);
  return slot;
}

std::string no_archive(int32_t number) {
  return "no packed file is open under number " + std::to_string(number);
}

// The archive this thread is adding to, whose lock it holds while the progress function runs: an
// addition to it or its closing from inside that function would wait for itself, and is refused.
thread_local const Slot* t_adding = nullptr;
constexpr std::string_view kBusyHere =
    "the archive is busy with an addition on this thread (called from its progress function)";

// Whether the number names the archive this thread is adding to (-1: any archive).
bool busy_here(int32_t number) {
  if (!t_adding) return false;
  return number == -1 || find_slot(number).get() == t_adding;
}

}  // namespace

int32_t make_packed_file(std::string_view path, int32_t number) {
  clear_failure_code();
  constexpr std::string_view kExport = "MakePackedFile";
  // An archive under -1 could never be added to, only closed with all the others.
  if (number < 0) return base::fail(kExport, "packed-file numbers below 0 name nothing", EINVAL);
  if (busy_here(number)) return base::fail(kExport, kBusyHere);
  Failure closing_failure;
  if (std::shared_ptr<Slot> old = take_slot(number)) closing_failure = close_slot(old);
  if (path.empty()) return base::fail(kExport, "the archive path is empty", EINVAL);

  std::string target(path);
  // Nothing is written until the first addition, which replaces what the path holds whole; but
  // a path that could not be replaced (a folder, a device, a folder that cannot be written) is
  // refused now: start a replacement and drop it again, which leaves the path as it was.
  {
    platform::ReplacingFile probe(target, platform::Placement::whole_file);
    if (!probe.ok())
      return base::fail(kExport, "cannot create " + target + ": " + base::error_text(probe.error()),
                        probe.error());
  }

  auto slot = std::make_shared<Slot>(std::move(target));
  {
    Table& table = g_table.get();
    std::lock_guard<std::mutex> hold(table.lock);
    table.slots[number] = std::move(slot);
  }
  if (closing_failure) return fail_export(kExport, *closing_failure, base::kNoCode);
  return 0;
}

int32_t add_packed_file(std::string_view source, std::string_view entry_name, int32_t number) {
  clear_failure_code();
  constexpr std::string_view kExport = "AddPackedFile";
  if (number < 0)
    return base::fail(kExport, "packed-file numbers below 0 take no additions", EINVAL);
  std::shared_ptr<Slot> slot = find_slot(number);
  if (!slot) return base::fail(kExport, no_archive(number), EBADF);
  if (slot.get() == t_adding) return base::fail(kExport, kBusyHere);

  std::string name;
  if (Failure why = entry_name_for(text::utf8_from_8bit(entry_name), name))
    return base::fail(kExport, *why, EINVAL);
  if (source.empty()) return base::fail(kExport, "the source path is empty", EINVAL);

  std::lock_guard<std::mutex> hold(slot->lock);
  struct Adding {
    const Slot* outer = t_adding;
    explicit Adding(const Slot* slot) { t_adding = slot; }
    ~Adding() { t_adding = outer; }
  } adding(slot.get());
  Failure why = slot->zip.add(source, name, AddOptions{});
  if (!why) return 0;
  return *why == base::kCancelledReason ? base::cancelled(kExport)
                                        : fail_export(kExport, *why, base::kNoCode);
}

int32_t close_packed_file(int32_t number) {
  clear_failure_code();
  constexpr std::string_view kExport = "ClosePackedFile";
  if (busy_here(number)) return base::fail(kExport, kBusyHere);
  if (number == -1) {
    Failure failure = close_all();
    return failure ? fail_export(kExport, *failure, base::kNoCode) : 0;
  }
  std::shared_ptr<Slot> slot = take_slot(number);
  if (!slot) return base::fail(kExport, no_archive(number), EBADF);
  Failure failure = close_slot(slot);
  return failure ? fail_export(kExport, *failure, base::kNoCode) : 0;
}

}  // namespace vondrel::archive
