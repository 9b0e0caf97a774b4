// SPDX-License-Identifier: MIT
#include "desktop/clipboard.h"

#include <string>

#include "base/last_error.h"
#include "base/text_encoding.h"
#include "desktop/wayland_bridge.h"
#include "desktop/x11_bridge.h"
#include "platform/display_env.h"

namespace vondrel::desktop {

namespace {

// Appends every byte to the result area, zero bytes included: a caller that reads the text up to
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

// Each call goes to the Wayland compositor first when WAYLAND_DISPLAY is set, and to X11 when the
// compositor offers no clipboard protocol of ours (GNOME, say, whose Xwayland bridges the
// clipboard) or cannot be reached.

int32_t clear_clip() {
  if (const WaylandEntry* wayland = wayland_module()) {
    const char* why = nullptr;
    if (wayland->clear_clipboard(&why) != kWaylandUnavailable) return 0;
  }
  if (const X11Entry* x11 = x11_module()) x11->clear_clipboard();
  return 0;
}

void get_clip_text(Output& out) {
  constexpr std::string_view kExport = "GetClipText";
  std::string tried;
  if (const WaylandEntry* wayland = wayland_module()) {
    ClipTextSink target{out};
    ByteSink sink{&target, &ClipTextSink::append};
    const char* why = nullptr;
    int32_t outcome = wayland->read_clipboard(&sink, &why);
    if (outcome == kWaylandFailed) {
      out.rewind();
      base::fail(kExport, why ? why : "the compositor's clipboard could not be read");
    }
    if (outcome != kWaylandUnavailable) return;
    out.rewind();
    if (why) tried = why;
  } else if (wayland_configured()) {
    tried = wayland_missing_reason();
  }
  const X11Entry* x11 = x11_module();
  if (!x11) {
    std::string why = x11_missing_reason();
    base::fail(kExport, tried.empty() ? why : tried + "; X11: " + why, x11_missing_code());
    return;
  }
  ClipTextSink target{out};
  ByteSink sink{&target, &ClipTextSink::append};
  x11->read_clipboard(&sink);
}

int32_t send_clip_text(std::string_view text) {
  constexpr std::string_view kExport = "SendClipText";
  std::string utf8 = text::utf8_from_8bit(text);
  std::string tried;
  if (const WaylandEntry* wayland = wayland_module()) {
    const char* why = "";
    int32_t outcome = wayland->offer_clipboard(utf8.data(), utf8.size(), &why);
    if (outcome == kWaylandDone) return 0;
    if (outcome == kWaylandFailed) return base::fail(kExport, why);
    tried = why;
  } else if (wayland_configured()) {
    tried = wayland_missing_reason();
  }
  const X11Entry* x11 = x11_module();
  std::string why;
  int code = base::kNoCode;
  if (!x11) {
    why = x11_missing_reason();
    code = x11_missing_code();
  } else if (const char* refused = x11->offer_clipboard(utf8.data(), utf8.size())) {
    why = refused;
  } else {
    return 0;
  }
  return base::fail(kExport, tried.empty() ? why : tried + "; X11: " + why, code);
}

}  // namespace vondrel::desktop
