#include "desktop/clipboard.h"

#include <cstring>
#include <string>

#include "base/last_error.h"
#include "base/text_encoding.h"
#include "desktop/x11_bridge.h"

namespace vondrel::desktop {

namespace {

// Appends to the result area up to the first NUL; later bytes are dropped, since the caller
// sees a NUL-terminated text.
struct ClipTextSink {
  Output& out;
  bool ended = false;

  static bool append(void* context, const char* bytes, std::size_t size) {
    auto& self = *static_cast<ClipTextSink*>(context);
    if (self.ended) return false;
    if (const void* nul = std::memchr(bytes, 0, size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
      self.ended = true;
    }
    try {
      self.out.append(std::string_view(bytes, size));
    } catch (...) {
      self.out.rewind();
      self.ended = true;
      return false;
    }
    return !self.ended;
  }
};

}  // namespace

int32_t clear_clip() {
  if (const X11Entry* x11 = x11_module()) x11->clear_clipboard();
  return 0;
}

void get_clip_text(Output& out) {
  const X11Entry* x11 = x11_module();
  if (!x11) return;
  ClipTextSink target{out};
  ByteSink sink{&target, &ClipTextSink::append};
  x11->read_clipboard(&sink);
}

int32_t send_clip_text(std::string_view text) {
  const X11Entry* x11 = x11_module();
  if (!x11) return base::fail("SendClipText", x11_missing_reason());
  std::string utf8 = text::utf8_from_8bit(text);
  if (const char* why = x11->offer_clipboard(utf8.data(), utf8.size()))
    return base::fail("SendClipText", why);
  return 0;
}

}  // namespace vondrel::desktop
