// SPDX-License-Identifier: MIT
#include "desktop/clipboard.h"

#include <string>

#include "base/call/last_error.h"
#include "base/desktop/desktop_backends.h"
#include "base/text/text_encoding.h"

namespace vondrel::desktop {

namespace {

// Appends every byte to the output, zero bytes included: a caller that reads the text up to
// its NUL sees what it always saw, one that asks for the result's length gets the whole text.
struct ClipTextSink {
  Output& out;
  bool ended = false;

  static bool append(void* context, const char* bytes, std::size_t size) {
    auto& self = *static_cast<ClipTextSink*>(context);
    if (self.ended) return false;
    try {
      self.out.append(std::string_view(bytes, size));
    } catch (...) {
      self.out.rewind();
      self.ended = true;
      return false;
    }
    return true;
  }
};

}  // namespace

// The compositor's own clipboard comes first on a Wayland session; X11 serves the rest, GNOME's
// among them, whose Xwayland bridges the clipboard.
constexpr BackendOrder kClipboardOrder = {&kWaylandBackend, &kX11Backend};

int32_t clear_clip() {
  std::string tried;
  try_backends(
      kClipboardOrder, true,
      [](const DesktopBackend& b, Reason* why) {
        return b.clear_clipboard ? b.clear_clipboard(why) : int32_t{kBackendUnavailable};
      },
      tried);
  return 0;
}

void get_clip_text(Output& out) {
  std::string tried;
  ClipTextSink target{out};
  ByteSink sink{&target, &ClipTextSink::append};
  int32_t outcome = try_backends(
      kClipboardOrder, true,
      [&](const DesktopBackend& b, Reason* why) {
        if (!b.read_clipboard) return int32_t{kBackendUnavailable};
        out.rewind();
        target.ended = false;
        return b.read_clipboard(&sink, why);
      },
      tried);
  if (outcome == kBackendDone) return;
  out.rewind();
  // No backend to ask (no display, no module) is a failure too: an empty clipboard is read whole.
  base::fail("GetClipText", tried, backend_failure_code(tried, base::kNoCode));
}

int32_t send_clip_text(std::string_view text) {
  std::string utf8 = text::utf8_from_8bit(text);
  std::string tried;
  int32_t outcome = try_backends(
      kClipboardOrder, true,
      [&](const DesktopBackend& b, Reason* why) {
        return b.offer_clipboard ? b.offer_clipboard(utf8.data(), utf8.size(), why)
                                 : int32_t{kBackendUnavailable};
      },
      tried);
  return outcome == kBackendDone
             ? 0
             : base::fail("SendClipText", tried, backend_failure_code(tried, base::kNoCode));
}

}  // namespace vondrel::desktop
