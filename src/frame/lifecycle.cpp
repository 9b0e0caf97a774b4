#include "frame/lifecycle.h"

#include <array>
#include <vector>

#include "frame/call.h"

namespace vondrel::frame {

namespace {

constexpr int kStages = static_cast<int>(ReleaseStage::modules) + 1;

struct State {
  std::array<std::vector<void (*)()>, kStages> release;
  bool unloaded = false;
};

// Never destroyed, so the unload sequence finds it intact whatever ran before it at exit.
State& state() {
  static State& s = *new State;
  return s;
}

}  // namespace

Output& result_area() {
  static Output& area = *new Output;
  return area;
}

std::string& detail::arg_copy(int slot) {
  static auto& copies = *new std::array<std::string, detail::kMaxTextArgs>;
  return copies[static_cast<std::size_t>(slot)];
}

void on_unload(ReleaseStage stage, void (*release)()) {
  auto& list = state().release[static_cast<std::size_t>(stage)];
  for (auto* f : list)
    if (f == release) return;
  list.push_back(release);
}

void unload() {
  State& s = state();
  if (s.unloaded) return;
  s.unloaded = true;
  for (auto& stage : s.release)
    for (auto* release : stage) release();
  for (int i = 0; i < detail::kMaxTextArgs; ++i) std::string().swap(detail::arg_copy(i));
  result_area().release();
}

namespace {

__attribute__((constructor)) void load() {
  // Create the result area and the registry table on the loading thread, so the first export
  // call does not pay for them.
  (void)state();
  result_area().finish();
}

__attribute__((destructor)) void at_unload() { unload(); }

}  // namespace

}  // namespace vondrel::frame
