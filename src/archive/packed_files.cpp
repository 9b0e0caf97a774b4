#include "archive/packed_files.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "archive/entry_name.h"
#include "archive/growing_zip.h"
#include "base/last_error.h"
#include "base/lifecycle.h"
#include "base/text_encoding.h"
#include "platform/file_system.h"
#include "platform/positioned_file.h"

namespace vondrel::archive {

namespace {

// One open archive. Its own lock serialises the additions to it, so that two threads adding to
// one archive take turns while additions to different archives run side by side.
struct Slot {
  explicit Slot(std::string path) : zip(std::move(path)) {}
  std::mutex lock;
  GrowingZip zip;
};

std::string close_slot(const std::shared_ptr<Slot>& slot) {
  // Waits for an addition under way on another thread. Every addition has been written whole,
  // so there is nothing left to write; an archive that never received an entry left no file.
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
constinit base::UntilUnload<Table> g_table{base::ReleaseStage::packed_files};

// Takes every slot out of the table and closes them; the first failure's reason, if any.
std::string close_all() {
  std::map<int32_t, std::shared_ptr<Slot>> taken;
  if (Table* table = g_table.get_if()) {
    std::lock_guard<std::mutex> hold(table->lock);
    taken.swap(table->slots);
  }
  std::string first_failure;
  for (auto& [number, slot] : taken) {
    std::string failure = close_slot(slot);
    if (first_failure.empty()) first_failure = failure;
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

}  // namespace

int32_t make_packed_file(std::string_view path, int32_t number) {
  constexpr std::string_view kExport = "MakePackedFile";
  if (number < -1) return base::fail(kExport, "packed-file numbers below -1 name nothing");
  std::string closing_failure;
  if (std::shared_ptr<Slot> old = take_slot(number)) closing_failure = close_slot(old);
  if (path.empty()) return base::fail(kExport, "the archive path is empty");

  std::string target(path);
  platform::remove_file(target);
  // Nothing is written until the first addition, but a path that cannot be created is refused
  // now: try it, and take the probe away again.
  platform::PositionedFile probe;
  if (int e = platform::PositionedFile::create_new(target, probe))
    return base::fail(kExport, "cannot create " + target + ": " + base::error_text(e));
  probe.close();
  platform::remove_file(target);

  auto slot = std::make_shared<Slot>(std::move(target));
  {
    Table& table = g_table.get();
    std::lock_guard<std::mutex> hold(table.lock);
    table.slots[number] = std::move(slot);
  }
  if (!closing_failure.empty()) return base::fail(kExport, closing_failure);
  return 0;
}

int32_t add_packed_file(std::string_view source, std::string_view entry_name, int32_t number) {
  constexpr std::string_view kExport = "AddPackedFile";
  if (number < 0) return base::fail(kExport, "packed-file numbers below 0 take no additions");
  std::shared_ptr<Slot> slot = find_slot(number);
  if (!slot) return base::fail(kExport, no_archive(number));

  std::string name;
  std::string_view refusal = entry_name_for(text::utf8_from_8bit(entry_name), name);
  if (!refusal.empty()) return base::fail(kExport, refusal);
  if (source.empty()) return base::fail(kExport, "the source path is empty");

  std::lock_guard<std::mutex> hold(slot->lock);
  std::string failure = slot->zip.add(source, name, AddOptions{});
  if (!failure.empty()) return base::fail(kExport, failure);
  return 0;
}

int32_t close_packed_file(int32_t number) {
  constexpr std::string_view kExport = "ClosePackedFile";
  if (number == -1) {
    std::string failure = close_all();
    return failure.empty() ? 0 : base::fail(kExport, failure);
  }
  std::shared_ptr<Slot> slot = take_slot(number);
  if (!slot) return base::fail(kExport, no_archive(number));
  std::string failure = close_slot(slot);
  return failure.empty() ? 0 : base::fail(kExport, failure);
}

}  // namespace vondrel::archive
