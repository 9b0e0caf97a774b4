// SPDX-License-Identifier: MIT
// One connection to the Wayland compositor for the length of one call of the module (or the life
// of the clipboard owner program), with the globals the module uses bound.
//
// Every wait on the compositor has a deadline: a compositor that stops answering makes the call
// fail instead of hanging the host.
#pragma once

#include <wayland-client.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_data_control_manager_v1;

namespace vondrel::desktop::wayland {

using Clock = std::chrono::steady_clock;

// How long one wait for the compositor's answer may take.
inline constexpr auto kAnswerTimeout = std::chrono::milliseconds(3000);

// One output with its logical place on the desktop (from xdg-output where the compositor offers
// it, else worked out from the mode, the scale and the transform).
struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdg_output = nullptr;
  uint32_t name = 0;  // the global's name
  int32_t x = 0, y = 0;
  int32_t mode_width = 0, mode_height = 0;
  int32_t scale = 1;
  int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  int32_t logical_x = 0, logical_y = 0, logical_width = 0, logical_height = 0;
  bool has_logical_position = false, has_logical_size = false;
};

class Connection {
 public:
  // Connects to the compositor named by WAYLAND_DISPLAY (a name in XDG_RUNTIME_DIR or an absolute
  // path) and binds the globals; check with ok().
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Why the compositor could not be reached, when !ok(): the socket and the error.
  const std::string& failure() const { return failure_; }
  wl_display* display() const { return display_; }

  wl_shm* shm() const { return shm_; }
  wl_seat* seat() const { return seat_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  uint32_t screencopy_version() const { return screencopy_version_; }
  zwlr_data_control_manager_v1* data_control() const { return data_control_; }

  // The outputs with their logical rectangles; false when the compositor did not answer.
  bool load_outputs();
  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }

  // Sends what is queued and waits for the compositor to have handled it, dispatching the events
  // that arrive meanwhile. False on a timeout or a broken connection.
  bool roundtrip();
  // Dispatches events until `done` holds or `deadline` passes. False on a timeout or a broken
  // connection.
  bool dispatch_until(const std::function<bool()>& done, Clock::time_point deadline);

  // The registry's announcement of a global (for the registry listener).
  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                        uint32_t version);

 private:
  bool dispatch_once(Clock::time_point deadline);

  wl_display* display_ = nullptr;
  std::string failure_;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  zxdg_output_manager_v1* xdg_output_manager_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  uint32_t screencopy_version_ = 0;
  zwlr_data_control_manager_v1* data_control_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
};

}  // namespace vondrel::desktop::wayland
