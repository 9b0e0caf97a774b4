// SPDX-License-Identifier: MIT
#include "desktop/wayland/wayland_connection.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "wlr-data-control-unstable-v1-client.h"
#include "wlr-screencopy-unstable-v1-client.h"
#include "xdg-output-unstable-v1-client.h"

namespace vondrel::desktop::wayland {

namespace {

// The socket is connected here rather than by wl_display_connect, which would take a descriptor
// named by WAYLAND_SOCKET first: that one belongs to the host's toolkit, and libwayland unsets the
// variable when it takes it.
int connect_to_compositor(std::string& failure) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) {
    failure = "WAYLAND_DISPLAY is not set";
    return -1;
  }
  std::string path;
  if (name[0] == '/') {
    path = name;
  } else {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) {
      failure =
          std::string("the Wayland socket ") + name + " has no folder (XDG_RUNTIME_DIR is not set)";
      return -1;
    }
    path = std::string(runtime) + "/" + name;
  }
  failure = "the Wayland compositor at " + path + " cannot be reached: ";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    failure += "the path is too long";
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int connected = -1;
  if (fd >= 0) {
    do {
      connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (connected != 0 && errno == EINTR);
  }
  if (connected != 0) {
    char text[128];
    failure += strerror_r(errno, text, sizeof text);
    if (fd >= 0) ::close(fd);
    return -1;
  }
  failure.clear();
  return fd;
}

int milliseconds_left(Clock::time_point deadline) {
  auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // A passed deadline gives 0, so poll returns at once; a negative number would make it wait
  // without limit. The upper bound keeps a distant deadline within int.
  return left > 0 ? static_cast<int>(std::min<int64_t>(left, 1 << 30)) : 0;
}

void output_geometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                     const char*, const char*, int32_t transform) {
  auto* o = static_cast<Output*>(data);
  o->x = x;
  o->y = y;
  o->transform = transform;
}

void output_mode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
  auto* o = static_cast<Output*>(data);
  // A compositor may announce several modes, and only the current one sizes the output. Without
  // one the mode stays 0 x 0.
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    o->mode_width = width;
    o->mode_height = height;
  }
}

// Nothing needs to be committed here, because load_outputs reads the fields only after a round
// trip has delivered the whole batch of events.
void output_done(void*, wl_output*) {}

void output_scale(void* data, wl_output*, int32_t factor) {
  // The scale is later a divisor in fill_in_logical_rectangle, so zero and negative factors become
  // 1.
  static_cast<Output*>(data)->scale = factor > 0 ? factor : 1;
}

void output_text(void*, wl_output*, const char*) {}

constexpr wl_output_listener kOutputListener{output_geometry, output_mode, output_done,
                                             output_scale,    output_text, output_text};

// The flag is needed because 0, 0 is a valid position and could not be told from one that never
// arrived.
void logical_position(void* data, zxdg_output_v1*, int32_t x, int32_t y) {
  auto* o = static_cast<Output*>(data);
  o->logical_x = x;
  o->logical_y = y;
  o->has_logical_position = true;
}

void logical_size(void* data, zxdg_output_v1*, int32_t width, int32_t height) {
  auto* o = static_cast<Output*>(data);
  o->logical_width = width;
  o->logical_height = height;
  o->has_logical_size = true;
}

void xdg_done(void*, zxdg_output_v1*) {}
void xdg_text(void*, zxdg_output_v1*, const char*) {}

constexpr zxdg_output_v1_listener kXdgOutputListener{logical_position, logical_size, xdg_done,
                                                     xdg_text, xdg_text};

// Without xdg-output, the logical size is the mode turned by the transform and divided by the
// scale, and the logical position is the output's position in the compositor's space.
void fill_in_logical_rectangle(Output& o) {
  if (!o.has_logical_position) {
    o.logical_x = o.x;
    o.logical_y = o.y;
  }
  // Position and size are filled in separately, so an answer with only one of them keeps it. A
  // 3840 x 2160 mode at scale 2 turned by 90 degrees becomes 1080 x 1920.
  if (!o.has_logical_size) {
    bool turned = o.transform % 2 == 1;  // 90 and 270 degrees, flipped or not
    o.logical_width = (turned ? o.mode_height : o.mode_width) / o.scale;
    o.logical_height = (turned ? o.mode_width : o.mode_height) / o.scale;
  }
}

constexpr wl_registry_listener kRegistryListener{
    [](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
      Connection::on_global(data, registry, name, interface, version);
    },
    [](void*, wl_registry*, uint32_t) {}};

}  // namespace

void Connection::on_global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                           uint32_t version) {
  auto& self = *static_cast<Connection*>(data);
  // Binding a version above the announced one is a protocol error, hence the minimum: with a
  // highest of 3, an announced 4 binds 3 and an announced 2 binds 2.
  auto bind = [&](const wl_interface* kind, uint32_t highest) {
    return wl_registry_bind(registry, name, kind, std::min(version, highest));
  };
  std::string_view which = interface;
  // libwayland's C code calls this handler, so no exception may leave it.
  try {
    if (which == wl_output_interface.name) {
      auto output = std::make_unique<Output>();
      output->name = name;
      output->output = static_cast<wl_output*>(bind(&wl_output_interface, 3));
      // The listener keeps the record's raw address. It stays valid when outputs_ grows, because
      // the vector moves the unique_ptrs and not the records.
      wl_output_add_listener(output->output, &kOutputListener, output.get());
      self.outputs_.push_back(std::move(output));
    } else if (which == wl_shm_interface.name && !self.shm_) {
      self.shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    } else if (which == wl_seat_interface.name && !self.seat_) {
      self.seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 1));
    } else if (which == zxdg_output_manager_v1_interface.name && !self.xdg_output_manager_) {
      self.xdg_output_manager_ =
          static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, 3));
    } else if (which == zwlr_screencopy_manager_v1_interface.name && !self.screencopy_) {
      // describe_frames reads this version to know which event completes a buffer's description,
      // so it must equal the version bound below.
      self.screencopy_version_ = std::min(version, 3u);
      self.screencopy_ =
          static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, 3));
    } else if (which == zwlr_data_control_manager_v1_interface.name && !self.data_control_) {
      self.data_control_ = static_cast<zwlr_data_control_manager_v1*>(
          bind(&zwlr_data_control_manager_v1_interface, 1));
    }
  } catch (...) {
    // Out of memory for an output's record: that output is left out.
  }
}

Connection::Connection() {
  int fd = connect_to_compositor(failure_);
  if (fd < 0) return;
  display_ = wl_display_connect_to_fd(fd);
  if (!display_) {
    failure_ = "out of memory for the Wayland connection";
    ::close(fd);
    return;
  }
  registry_ = wl_display_get_registry(display_);
  wl_registry_add_listener(registry_, &kRegistryListener, this);
  if (!roundtrip()) {
    failure_ = "the Wayland compositor did not answer";
    wl_display_disconnect(display_);
    display_ = nullptr;
  }
}

Connection::~Connection() {
  if (!display_) return;
  // Disconnecting frees the connection; the compositor drops every object of ours with it.
  for (auto& o : outputs_) {
    // Proxies are destroyed before the disconnect, since destroying one still uses the display.
    if (o->xdg_output) zxdg_output_v1_destroy(o->xdg_output);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(o->output));
  }
  if (xdg_output_manager_) zxdg_output_manager_v1_destroy(xdg_output_manager_);
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (data_control_) zwlr_data_control_manager_v1_destroy(data_control_);
  if (seat_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(seat_));
  if (shm_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(shm_));
  wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

// Needs ok(), and should be called at most once per connection, since it stores a new xdg_output
// in each record.
bool Connection::load_outputs() {
  // The outputs' first events come with the answer to the registry's binds; the xdg-output ones
  // with the answer to the next round trip.
  if (!roundtrip()) return false;
  if (xdg_output_manager_) {
    for (auto& o : outputs_) {
      o->xdg_output = zxdg_output_manager_v1_get_xdg_output(xdg_output_manager_, o->output);
      zxdg_output_v1_add_listener(o->xdg_output, &kXdgOutputListener, o.get());
    }
    if (!roundtrip()) return false;
  }
  for (auto& o : outputs_) fill_in_logical_rectangle(*o);
  // The proxies go before the record they point to; otherwise a later event would write into freed
  // memory. The sizes must be filled in by now, as they decide what is dropped.
  std::erase_if(outputs_, [](const std::unique_ptr<Output>& o) {
    if (o->logical_width > 0 && o->logical_height > 0) return false;
    // An output without a mode (switched off, say) shows nothing of the desktop.
    if (o->xdg_output) zxdg_output_v1_destroy(o->xdg_output);
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(o->output));
    return true;
  });
  return true;
}

bool Connection::roundtrip() {
  bool done = false;
  wl_callback* callback = wl_display_sync(display_);
  static constexpr wl_callback_listener kListener{
      [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback_add_listener(callback, &kListener, &done);
  bool answered = dispatch_until([&] { return done; }, Clock::now() + kAnswerTimeout);
  // Destroyed after a timeout too: the listener points at the local `done`, which a late answer
  // must not reach.
  wl_callback_destroy(callback);
  return answered;
}

bool Connection::dispatch_until(const std::function<bool()>& done, Clock::time_point deadline) {
  // Events already queued are handled first, as they may satisfy `done` without any wait on the
  // socket.
  if (wl_display_dispatch_pending(display_) < 0) return false;
  while (!done()) {
    if (!dispatch_once(deadline)) return false;
  }
  return true;
}

bool Connection::dispatch_once(Clock::time_point deadline) {
  // prepare_read refuses while events are queued, so they are dispatched until it succeeds. From
  // then on every path must either read the events or cancel the read.
  while (wl_display_prepare_read(display_) != 0) {
    if (wl_display_dispatch_pending(display_) < 0) return false;
  }
  int fd = wl_display_get_fd(display_);
  // Requests go out first; a full socket is waited on like any other answer.
  while (wl_display_flush(display_) < 0) {
    pollfd writable{fd, POLLOUT, 0};
    if (errno != EAGAIN || ::poll(&writable, 1, milliseconds_left(deadline)) <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
  }
  for (;;) {
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, milliseconds_left(deadline));
    // A signal does not end the wait. The time left is worked out afresh, so repeated signals
    // cannot extend the deadline.
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      wl_display_cancel_read(display_);
      return false;
    }
    break;
  }
  // Reading only queues the events; the handlers run in the dispatch that follows. True means the
  // connection works, not that the awaited event came, so dispatch_until tests `done` again.
  if (wl_display_read_events(display_) < 0) return false;
  return wl_display_dispatch_pending(display_) >= 0;
}

}  // namespace vondrel::desktop::wayland
