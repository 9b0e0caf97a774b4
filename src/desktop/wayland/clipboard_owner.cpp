// SPDX-License-Identifier: MIT
// vondrel-wayland-clipboard-owner: holds one text on the Wayland compositor's clipboard for the
// library.
//
// Started by the library as desktop/owner_handoff/owner_handoff.h describes. It offers the text
// through wlr-data-control-unstable-v1 under the UTF-8 types and, converted as the X11 owner
// converts it, as STRING (ISO 8859-1) and TEXT, answers every request for it until another client
// takes the clipboard or it is cleared, and exits. It also exits when the compositor goes away.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "desktop/owner_handoff/owner_handoff.h"
#include "desktop/selection_text.h"
#include "desktop/wayland/wayland_module.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace {

using vondrel::desktop::wayland::Clock;
using vondrel::desktop::wayland::Connection;

// A reader that stops taking the text for this long is given up.
constexpr auto kTransferTimeout = std::chrono::seconds(10);

struct Owner {
  std::string utf8;
  std::string latin1;
  bool latin1_exact = true;
  bool cancelled = false;

  explicit Owner(std::string text) : utf8(std::move(text)) {
    latin1 = vondrel::desktop::latin1_from_utf8(utf8, latin1_exact);
  }

  // TEXT leaves the encoding to the owner: ISO 8859-1 when the text fits it, else UTF-8.
  const std::string& bytes_for(std::string_view type) const {
    if (type == "STRING" || (type == "TEXT" && latin1_exact)) return latin1;
    return utf8;
  }
};

// Writes all of `data` to the reader's pipe, giving up on a reader that stops taking it. The
// program ignores SIGPIPE, so a reader that goes away ends the write with EPIPE.
void write_all(int fd, const std::string& data) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  std::size_t done = 0;
  auto deadline = Clock::now() + kTransferTimeout;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = Clock::now() + kTransferTimeout;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd writable{fd, POLLOUT, 0};
    if (left.count() <= 0 || ::poll(&writable, 1, static_cast<int>(left.count())) < 0) return;
  }
}

void on_send(void* data, zwlr_data_control_source_v1*, const char* type, int32_t fd) {
  write_all(fd, static_cast<Owner*>(data)->bytes_for(type));
  ::close(fd);
}

void on_cancelled(void* data, zwlr_data_control_source_v1*) {
  static_cast<Owner*>(data)->cancelled = true;
}

constexpr zwlr_data_control_source_v1_listener kSourceListener{on_send, on_cancelled};

// The device announces every selection, ours included, as a new offer; none is read here.
void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  zwlr_data_control_offer_v1_destroy(offer);
}
void on_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void on_finished(void* data, zwlr_data_control_device_v1*) {
  static_cast<Owner*>(data)->cancelled = true;
}

constexpr zwlr_data_control_device_v1_listener kDeviceListener{on_data_offer, on_selection,
                                                               on_finished, on_selection};

}  // namespace

int main() {
  using namespace vondrel::desktop;
  if (!leave_caller()) return 1;
  std::string text;
  if (!read_handed_text(text)) return 1;
  Owner owner(std::move(text));
  Connection wayland;
  if (!wayland.ok() || !wayland.data_control() || !wayland.seat()) return 1;
  zwlr_data_control_source_v1* source =
      zwlr_data_control_manager_v1_create_data_source(wayland.data_control());
  zwlr_data_control_source_v1_add_listener(source, &kSourceListener, &owner);
  for (const char* type : {wayland::kUtf8Mime, "UTF8_STRING", "TEXT", "STRING", "text/plain"})
    zwlr_data_control_source_v1_offer(source, type);
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(wayland.data_control(), wayland.seat());
  zwlr_data_control_device_v1_add_listener(device, &kDeviceListener, &owner);
  zwlr_data_control_device_v1_set_selection(device, source);
  // A compositor that refuses the selection ends the connection with a protocol error, which
  // fails the round trip. Once the round trip is through, the text was the clipboard's, even if
  // another program has taken it again meanwhile (cancelled already): the caller is told so.
  if (!wayland.roundtrip()) return 1;
  confirm_taken();
  while (!owner.cancelled && wl_display_dispatch(wayland.display()) >= 0) {
  }
  zwlr_data_control_device_v1_destroy(device);
  zwlr_data_control_source_v1_destroy(source);
  return 0;
}
