// SPDX-License-Identifier: MIT
// Reading and emptying the compositor's clipboard through wlr-data-control-unstable-v1, which
// lets a client without a window (and so without the keyboard focus) reach the selection.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text/text_encoding.h"
#include "desktop/selection_text.h"
#include "desktop/wayland/wayland_module.h"
#include "wlr-data-control-unstable-v1-client.h"

namespace vondrel::desktop::wayland {

namespace {

// A text larger than this is refused rather than read: the whole of it would have to fit in the
// calling process's result area.
constexpr std::size_t kLargestText = std::size_t{256} << 20;
// The whole transfer's limit; each wait for the owner's next bytes has kAnswerTimeout.
constexpr auto kTransferTimeout = std::chrono::seconds(30);

struct Offer {
  zwlr_data_control_offer_v1* offer;
  std::vector<std::string> types;
};

// The offers the device announced and the one that holds the clipboard now.
struct Selection {
  std::vector<std::unique_ptr<Offer>> offers;
  Offer* current = nullptr;
  bool known = false;
  unsigned changes = 0;  // selection events so far

  ~Selection() {
    for (auto& o : offers) zwlr_data_control_offer_v1_destroy(o->offer);
  }
};

void on_offer_type(void* data, zwlr_data_control_offer_v1*, const char* type) {
  try {
    static_cast<Offer*>(data)->types.emplace_back(type);
  } catch (...) {
  }
}

constexpr zwlr_data_control_offer_v1_listener kOfferListener{on_offer_type};

void on_data_offer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto& selection = *static_cast<Selection*>(data);
  try {
    selection.offers.push_back(std::make_unique<Offer>(Offer{offer, {}}));
  } catch (...) {
    zwlr_data_control_offer_v1_destroy(offer);
    return;
  }
  zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener, selection.offers.back().get());
}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  auto& selection = *static_cast<Selection*>(data);
  selection.known = true;
  ++selection.changes;
  selection.current = nullptr;
  for (auto& o : selection.offers)
    if (o->offer == offer) selection.current = o.get();
}

void on_finished(void*, zwlr_data_control_device_v1*) {}
void on_primary_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

constexpr zwlr_data_control_device_v1_listener kDeviceListener{on_data_offer, on_selection,
                                                               on_finished, on_primary_selection};

// The device of the first seat, which announces the selection as soon as it is made.
class Device {
 public:
  explicit Device(Connection& wayland)
      : device_(
            zwlr_data_control_manager_v1_get_data_device(wayland.data_control(), wayland.seat())) {
    zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, &selection_);
  }
  ~Device() { zwlr_data_control_device_v1_destroy(device_); }
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  zwlr_data_control_device_v1* get() const { return device_; }
  Selection& selection() { return selection_; }

 private:
  Selection selection_;
  zwlr_data_control_device_v1* device_;
};

// The type to ask for, in the order the X11 reader asks: UTF-8 first, then ISO 8859-1.
const std::string* preferred_type(const Offer& offer, bool& latin1) {
  static constexpr std::array<std::string_view, 4> kOrder{kUtf8Mime, "UTF8_STRING", "STRING",
                                                          "text/plain"};
  for (std::string_view wanted : kOrder)
    for (const std::string& type : offer.types)
      if (type == wanted) {
        latin1 = wanted == "STRING";
        return &type;
      }
  return nullptr;
}

// Whether `type` has the form of a media type: a type and a subtype, each a token, and
// parameters after a semicolon, if any.
bool is_media_type(std::string_view type) {
  type = type.substr(0, type.find(';'));
  auto token_char = [](char c) {
    return c > 0x20 && c < 0x7F &&
           std::string_view("()<>@,;:\\\"/[]?=").find(c) == std::string_view::npos;
  };
  std::size_t slash = type.find('/');
  if (slash == 0 || slash == type.npos || slash + 1 == type.size()) return false;
  std::string_view major = type.substr(0, slash), minor = type.substr(slash + 1);
  return std::all_of(major.begin(), major.end(), token_char) &&
         std::all_of(minor.begin(), minor.end(), token_char);
}

// An offer of one type whose name is no media type at all. wl-copy 2.1 offers its input so
// when it cannot work out the input's type: it asks xdg-mime, which prints nothing on a KDE
// session without KDE's command-line tools, and then names the type with whatever its buffer
// held. Those bytes are often a stale pointer, which can be printable ASCII throughout, so only
// the form of a media type tells a name from them. What such an owner sends is taken as text if
// it is UTF-8.
const std::string* unnamed_type(const Offer& offer) {
  if (offer.types.size() != 1) return nullptr;
  const std::string& type = offer.types.front();
  return is_media_type(type) ? nullptr : &type;
}

// Collects a transfer whole, to be looked at before it goes on.
struct Collected {
  std::string bytes;
  ByteSink sink{this, [](void* self, const char* data, std::size_t size) {
                  try {
                    static_cast<Collected*>(self)->bytes.append(data, size);
                    return true;
                  } catch (...) {
                    return false;
                  }
                }};
};

// Reads the owner's bytes from `fd` into the sink until the owner closes its end.
int32_t read_transfer(int fd, bool latin1, const ByteSink* sink, std::size_t& total,
                      std::string& why) {
  auto limit = Clock::now() + kTransferTimeout;
  std::string converted;
  char buffer[65536];
  for (;;) {
    auto deadline = std::min(limit, Clock::now() + kAnswerTimeout);
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd readable{fd, POLLIN, 0};
    int ready = ::poll(&readable, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      why = "the clipboard's owner did not send its text in time";
      return kBackendFailed;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) {
      why = "the clipboard's text could not be read";
      return kBackendFailed;
    }
    if (n == 0) return kBackendDone;
    total += static_cast<std::size_t>(n);
    if (total > kLargestText) {
      why = "the clipboard's text is larger than 256 MiB";
      return kBackendFailed;
    }
    std::string_view piece(buffer, static_cast<std::size_t>(n));
    if (latin1) {
      converted.clear();
      append_latin1_as_utf8(converted, piece);
      piece = converted;
    }
    if (!sink->append(sink->context, piece.data(), piece.size())) return kBackendDone;
  }
}

// Reads the current selection's text into the sink; `received` counts the bytes the owner sent.
int32_t read_selection(Connection& wayland, Selection& selection, const ByteSink* sink,
                       std::size_t& received, std::string& why) {
  bool latin1 = false;
  const std::string* type =
      selection.current ? preferred_type(*selection.current, latin1) : nullptr;
  std::optional<Collected> unnamed;
  if (!type && selection.current && (type = unnamed_type(*selection.current))) unnamed.emplace();
  if (!type) return kBackendDone;  // an empty clipboard, or one without text
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    why = "no pipe for the clipboard's text";
    return kBackendFailed;
  }
  // The request carries a copy of the write end, so ours closes at once: the owner's closing of
  // its copy then ends the transfer.
  zwlr_data_control_offer_v1_receive(selection.current->offer, type->c_str(), ends[1]);
  ::close(ends[1]);
  int32_t outcome = kBackendFailed;
  if (!wayland.roundtrip())
    why = "the compositor did not answer";
  else
    outcome = read_transfer(ends[0], latin1, unnamed ? &unnamed->sink : sink, received, why);
  ::close(ends[0]);
  if (outcome == kBackendDone && unnamed && text::is_utf8(unnamed->bytes) &&
      unnamed->bytes.find('\0') == std::string::npos)
    sink->append(sink->context, unnamed->bytes.data(), unnamed->bytes.size());
  return outcome;
}

}  // namespace

std::string clipboard_unusable(const Connection& wayland) {
  if (!wayland.ok()) return wayland.failure();
  if (!wayland.data_control() || !wayland.seat())
    return "the compositor offers no clipboard protocol (wlr-data-control-unstable-v1)";
  return {};
}

int32_t read_clipboard(const ByteSink* sink, std::string& why) {
  Connection wayland;
  if (why = clipboard_unusable(wayland); !why.empty()) return kBackendUnavailable;
  Device device(wayland);
  Selection& selection = device.selection();
  if (!wayland.dispatch_until([&] { return selection.known; }, Clock::now() + kAnswerTimeout)) {
    why = "the compositor did not answer";
    return kBackendFailed;
  }
  // An owner that another program replaces while we ask it closes the pipe without a byte; the
  // text is then the new owner's, asked for in turn.
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    unsigned seen = selection.changes;
    std::size_t received = 0;
    int32_t outcome = read_selection(wayland, selection, sink, received, why);
    if (outcome != kBackendDone || received > 0 || attempt == kAttempts) return outcome;
    if (!wayland.roundtrip()) return outcome;
    if (selection.changes == seen) return outcome;
  }
}

int32_t clear_clipboard(std::string& why) {
  Connection wayland;
  if (why = clipboard_unusable(wayland); !why.empty()) return kBackendUnavailable;
  Device device(wayland);
  zwlr_data_control_device_v1_set_selection(device.get(), nullptr);
  if (!wayland.roundtrip()) {
    why = "the compositor did not answer";
    return kBackendFailed;
  }
  return kBackendDone;
}

}  // namespace vondrel::desktop::wayland
