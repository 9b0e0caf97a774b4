// SPDX-License-Identifier: MIT
// The compositor's capture of its outputs (wlr-screencopy-unstable-v1), composed into one image of
// the desktop's bounding box at logical size: each output's buffer is turned by the output's
// transform and scaled to its logical rectangle, so an output of scale 2 shows at half its mode.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "desktop/wayland/wayland_module.h"
#include "wlr-screencopy-unstable-v1-client.h"

namespace vondrel::desktop::wayland {

namespace {

// How long the compositor may take to render the frames it copies.
constexpr auto kCopyTimeout = std::chrono::milliseconds(5000);

// The memory layouts we convert: four bytes per pixel, the red and blue bytes on either side.
// WL_SHM_FORMAT_ABGR8888 and XBGR8888 have the wl_shm enum's fourcc codes.
enum class Layout { unknown, bgrx, rgbx };

Layout layout_of(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888:
      return Layout::bgrx;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888:
      return Layout::rgbx;
    default:
      return Layout::unknown;
  }
}

bool has_alpha(uint32_t format) {
  return format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_ABGR8888;
}

struct Frame {
  const Output* output = nullptr;
  zwlr_screencopy_frame_v1* frame = nullptr;
  wl_buffer* buffer = nullptr;
  bool offered = false;  // a wl_shm buffer was described
  uint32_t format = 0, width = 0, height = 0, stride = 0;
  bool described = false;  // every buffer type was described (version 3), or one was (earlier)
  uint32_t flags = 0;
  bool ready = false, failed = false;
  std::size_t offset = 0;  // of the buffer in the shared memory

  ~Frame() {
    if (buffer) wl_buffer_destroy(buffer);
    if (frame) zwlr_screencopy_frame_v1_destroy(frame);
  }
};

void on_buffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width,
               uint32_t height, uint32_t stride) {
  auto* f = static_cast<Frame*>(data);
  if (f->offered) return;
  f->offered = true;
  f->format = format;
  f->width = width;
  f->height = height;
  f->stride = stride;
}
void on_flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) {
  static_cast<Frame*>(data)->flags = flags;
}
void on_ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
  static_cast<Frame*>(data)->ready = true;
}
void on_failed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
void on_damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void on_dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
void on_buffer_done(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Frame*>(data)->described = true;
}

constexpr zwlr_screencopy_frame_v1_listener kFrameListener{
    on_buffer, on_flags, on_ready, on_failed, on_damage, on_dmabuf, on_buffer_done};

// Asks for a frame of every output and waits for their buffers' descriptions.
bool describe_frames(Connection& wayland, std::vector<std::unique_ptr<Frame>>& frames) {
  for (const auto& o : wayland.outputs()) {
    auto f = std::make_unique<Frame>();
    f->output = o.get();
    f->frame = zwlr_screencopy_manager_v1_capture_output(wayland.screencopy(), 0, o->output);
    zwlr_screencopy_frame_v1_add_listener(f->frame, &kFrameListener, f.get());
    frames.push_back(std::move(f));
  }
  bool described_at_once = wayland.screencopy_version() < 3;
  return wayland.dispatch_until(
      [&] {
        return std::all_of(frames.begin(), frames.end(), [&](const auto& f) {
          return f->failed || (described_at_once ? f->offered : f->described);
        });
      },
      Clock::now() + kAnswerTimeout);
}

// Shared memory for the frames' buffers, unmapped and closed with the object.
class SharedMemory {
 public:
  explicit SharedMemory(std::size_t size) : size_(size) {
    fd_ = ::memfd_create("vondrel-screen-capture", MFD_CLOEXEC);
    if (fd_ < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0) return;
    void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (at != MAP_FAILED) data_ = static_cast<unsigned char*>(at);
  }
  ~SharedMemory() {
    if (data_) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);
  }
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  bool ok() const { return data_ != nullptr; }
  int fd() const { return fd_; }
  const unsigned char* data() const { return data_; }

 private:
  std::size_t size_;
  int fd_ = -1;
  unsigned char* data_ = nullptr;
};

// Where the pixel at (u, v) of the picture as shown, `shown_width` x `shown_height`, lies in a
// buffer `width` x `height` that the output's transform turns into it. The flipped transforms
// mirror around the vertical axis before they turn.
void buffer_position(int32_t transform, uint32_t width, uint32_t height, uint32_t u, uint32_t v,
                     uint32_t& x, uint32_t& y) {
  switch (transform) {
    case WL_OUTPUT_TRANSFORM_90:
      x = v, y = height - 1 - u;
      break;
    case WL_OUTPUT_TRANSFORM_180:
      x = width - 1 - u, y = height - 1 - v;
      break;
    case WL_OUTPUT_TRANSFORM_270:
      x = width - 1 - v, y = u;
      break;
    case WL_OUTPUT_TRANSFORM_FLIPPED:
      x = width - 1 - u, y = v;
      break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_90:
      x = v, y = u;
      break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_180:
      x = u, y = height - 1 - v;
      break;
    case WL_OUTPUT_TRANSFORM_FLIPPED_270:
      x = width - 1 - v, y = height - 1 - u;
      break;
    default:
      x = u, y = v;
  }
}

struct Canvas {
  unsigned char* rows;
  std::size_t stride;
  Box box;
  // The row of the image at `y` from the top (the file keeps the bottom row first).
  unsigned char* row(int32_t y) const {
    return rows + static_cast<std::size_t>(box.height - 1 - y) * stride;
  }
};

void put_pixel(unsigned char* to, const unsigned char* from, Layout layout) {
  if (layout == Layout::bgrx) {
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
  } else {
    to[0] = from[2], to[1] = from[1], to[2] = from[0];
  }
}

// Draws one frame into its output's logical rectangle, clipped to the canvas.
void draw_frame(const Frame& f, const unsigned char* pixels, const Canvas& canvas) {
  const Output& o = *f.output;
  Layout layout = layout_of(f.format);
  // A transform the protocol does not define counts as none.
  int32_t transform = o.transform >= 0 && o.transform <= 7 ? o.transform : 0;
  bool turned = transform % 2 == 1;
  uint32_t shown_width = turned ? f.height : f.width, shown_height = turned ? f.width : f.height;
  bool inverted = f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  int32_t left = o.logical_x - canvas.box.x, top = o.logical_y - canvas.box.y;
  auto lw = static_cast<uint32_t>(o.logical_width), lh = static_cast<uint32_t>(o.logical_height);
  // The shown picture's column for each logical column, sampled at the pixel's centre.
  std::vector<uint32_t> columns(lw);
  for (uint32_t u = 0; u < lw; ++u)
    columns[u] = static_cast<uint32_t>((2 * uint64_t{u} + 1) * shown_width / (2 * uint64_t{lw}));
  bool plain = transform == WL_OUTPUT_TRANSFORM_NORMAL && shown_width == lw;
  for (uint32_t v = 0; v < lh; ++v) {
    int32_t y = top + static_cast<int32_t>(v);
    if (y < 0 || y >= canvas.box.height) continue;
    auto shown_v = static_cast<uint32_t>((2 * uint64_t{v} + 1) * shown_height / (2 * uint64_t{lh}));
    unsigned char* to = canvas.row(y);
    for (uint32_t u = 0; u < lw; ++u) {
      int32_t x = left + static_cast<int32_t>(u);
      if (x < 0 || x >= canvas.box.width) continue;
      uint32_t bx, by;
      if (plain)
        bx = u, by = shown_v;
      else
        buffer_position(transform, f.width, f.height, columns[u], shown_v, bx, by);
      if (inverted) by = f.height - 1 - by;
      put_pixel(to + static_cast<std::size_t>(x) * 3,
                pixels + f.offset + std::size_t{by} * f.stride + std::size_t{bx} * 4, layout);
    }
  }
}

std::string format_reason(uint32_t format) {
  char text[96];
  std::snprintf(text, sizeof text, "the compositor's pixel format 0x%08x cannot be converted",
                static_cast<unsigned>(format));
  return text;
}

}  // namespace

int32_t capture_depth(Connection& wayland) {
  if (!wayland.screencopy() || wayland.outputs().empty()) return 0;
  std::vector<std::unique_ptr<Frame>> frames;
  if (!describe_frames(wayland, frames)) return 0;
  for (const auto& f : frames)
    if (f->offered) return has_alpha(f->format) ? 32 : 24;
  return 0;
}

int32_t capture_with_screencopy(Connection& wayland, const ImageTarget* target, std::string& why) {
  if (!wayland.screencopy() || !wayland.shm()) {
    why = "the compositor offers no capture protocol (wlr-screencopy-unstable-v1)";
    return kBackendUnavailable;
  }
  Box box = bounding_box(wayland);
  if (box.width <= 0 || box.height <= 0) {
    why = "the compositor shows no output";
    return kBackendFailed;
  }
  if (box.width > kLargestImageSide || box.height > kLargestImageSide) {
    why = "the desktop is larger than a BMP file can hold";
    return kBackendFailed;
  }
  std::vector<std::unique_ptr<Frame>> frames;
  if (!describe_frames(wayland, frames)) {
    why = "the compositor did not answer";
    return kBackendFailed;
  }
  std::size_t total = 0;
  for (auto& f : frames) {
    if (f->failed || !f->offered) {
      why = "the compositor refused to copy an output";
      return kBackendFailed;
    }
    if (layout_of(f->format) == Layout::unknown) {
      why = format_reason(f->format);
      return kBackendFailed;
    }
    if (f->width == 0 || f->height == 0 || f->stride < f->width * uint64_t{4}) {
      why = "the compositor described an impossible buffer";
      return kBackendFailed;
    }
    f->offset = total;
    total += std::size_t{f->stride} * f->height;
  }
  if (total > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
    why = "the outputs are too large to copy";
    return kBackendFailed;
  }
  SharedMemory memory(total);
  if (!memory.ok()) {
    why = "no shared memory for the capture";
    return kBackendFailed;
  }
  wl_shm_pool* pool = wl_shm_create_pool(wayland.shm(), memory.fd(), static_cast<int32_t>(total));
  for (auto& f : frames) {
    f->buffer = wl_shm_pool_create_buffer(
        pool, static_cast<int32_t>(f->offset), static_cast<int32_t>(f->width),
        static_cast<int32_t>(f->height), static_cast<int32_t>(f->stride), f->format);
    zwlr_screencopy_frame_v1_copy(f->frame, f->buffer);
  }
  wl_shm_pool_destroy(pool);
  bool copied = wayland.dispatch_until(
      [&] {
        return std::all_of(frames.begin(), frames.end(),
                           [](const auto& f) { return f->ready || f->failed; });
      },
      Clock::now() + kCopyTimeout);
  if (!copied || std::any_of(frames.begin(), frames.end(), [](auto& f) { return f->failed; })) {
    why =
        copied ? "the compositor failed to copy an output" : "the compositor did not copy in time";
    return kBackendFailed;
  }
  std::size_t stride = 0;
  unsigned char* rows = target->make(target->context, box.width, box.height, &stride);
  if (!rows) {
    why = "out of memory";
    return kBackendFailed;
  }
  Canvas canvas{rows, stride, box};
  for (const auto& f : frames) draw_frame(*f, memory.data(), canvas);
  return kBackendDone;
}

}  // namespace vondrel::desktop::wayland
