#include "archive/packed_files.h"

#include <zip.h>

#include <cstdio>
#include <map>
#include <string>

#include "base/lifecycle.h"
#include "base/text_encoding.h"
#include "platform/file_system.h"

namespace vondrel::archive {

namespace {

struct Slot {
  zip_t* archive = nullptr;  // null once a commit could not be reopened
  std::string path;          // for reopening after each commit
};

// Open archives by number. A map, not an array, so that a large number costs no more than a
// small one. Created on first use and freed by the unload sequence, never by a destructor.
std::map<int32_t, Slot>* g_slots = nullptr;

void close_slot(Slot& slot) {
  // Every addition has been committed, so there is nothing left to write; an archive that never
  // received an entry leaves no file.
  if (slot.archive && zip_close(slot.archive) != 0) zip_discard(slot.archive);
  slot.archive = nullptr;
}

void close_all() {
  if (!g_slots) return;
  for (auto& [number, slot] : *g_slots) close_slot(slot);
  g_slots->clear();
}

void release_at_unload() {
  close_all();
  delete g_slots;
  g_slots = nullptr;
}

std::map<int32_t, Slot>& slots() {
  if (!g_slots) {
    g_slots = new std::map<int32_t, Slot>;
    base::on_unload(base::ReleaseStage::packed_files, release_at_unload);
  }
  return *g_slots;
}

}  // namespace

int32_t make_packed_file(std::string_view path, int32_t number) {
  if (number < -1) return 0;
  std::map<int32_t, Slot>& table = slots();
  if (auto open = table.find(number); open != table.end()) {
    close_slot(open->second);
    table.erase(open);
  }
  if (path.empty()) return 0;
  Slot slot;
  slot.path = std::string(path);
  platform::remove_file(slot.path);
  int error = 0;
  slot.archive = zip_open(slot.path.c_str(), ZIP_CREATE, &error);
  if (slot.archive) table.emplace(number, std::move(slot));
  return 0;
}

int32_t add_packed_file(std::string_view source, std::string_view entry_name, int32_t number) {
  if (number < 0 || !g_slots) return 0;
  auto open = g_slots->find(number);
  if (open == g_slots->end() || !open->second.archive) return 0;
  Slot& slot = open->second;

  std::string name = text::utf8_from_8bit(entry_name);
  std::FILE* file = platform::open_regular_stream(source);
  if (!file) return 0;
  zip_source_t* data = zip_source_filep(slot.archive, file, 0, -1);
  if (!data) {
    std::fclose(file);
    return 0;
  }
  // Refused, among other reasons, when the archive has an entry of that name already.
  if (zip_file_add(slot.archive, name.c_str(), data, ZIP_FL_ENC_UTF_8) < 0) {
    zip_source_free(data);
    return 0;
  }
  close_slot(slot);
  int error = 0;
  slot.archive = zip_open(slot.path.c_str(), 0, &error);
  return 0;
}

int32_t close_packed_file(int32_t number) {
  if (!g_slots) return 0;
  if (number == -1) {
    close_all();
    return 0;
  }
  if (auto open = g_slots->find(number); open != g_slots->end()) {
    close_slot(open->second);
    g_slots->erase(open);
  }
  return 0;
}

}  // namespace vondrel::archive
