#include "abi/call.h"

#include <array>
#include <string>

#include "base/lifecycle.h"

namespace vondrel::abi {

namespace {

// The result area and the argument copies. Created at load (or by a call made after unload, by a
// host's own exit handler, say) and freed by the unload sequence.
struct CallState {
  Output area;
  std::array<std::string, detail::kMaxTextArgs> arg_copies;
};

CallState* g_state = nullptr;

void release_call_state() {
  delete g_state;
  g_state = nullptr;
}

CallState& state() {
  if (!g_state) {
    g_state = new CallState;
    base::on_unload(base::ReleaseStage::call_state, release_call_state);
  }
  return *g_state;
}

// Create the state on the loading thread, so the first export call does not pay for it.
__attribute__((constructor)) void at_load() { state().area.finish(); }

}  // namespace

Output& result_area() { return state().area; }

const char* last_error_call() noexcept {
  Output& out = result_area();
  try {
    base::run_call_hook();
    out.rewind();
    out.append(base::last_error());
  } catch (...) {
    out.rewind();
  }
  return out.finish();
}

std::string& detail::arg_copy(int slot) {
  return state().arg_copies[static_cast<std::size_t>(slot)];
}

}  // namespace vondrel::abi
