// SPDX-License-Identifier: MIT
// The one seam between the core and every desktop backend: X11, Wayland, the screenshot portal,
// KWin's screenshot interface and the GTK dialogs.
//
// The core never links a desktop library. Each backend lives in a module of its own (a shared
// object beside the core, see platform/module.h) and exports one table of this type through a
// lookup function of the same shape (see kBackendLookup), which platform::load_module_table
// finds. Every backend fills in the entries it serves and leaves the others null; the core tries
// the backends of a list in turn (desktop/backends.h) until one is done or fails.
//
// The table is plain C data, so the two sides only have to agree on this file. No entry throws.
// Each entry says how it went: done; unavailable, when its desktop cannot be reached or offers
// nothing the entry needs (the next backend is then tried); failed; or, for a dialog, declined by
// the user. Unless the outcome is done, the entry writes why into its Reason: one
// NUL-terminated line that fits the buffer, cut where it does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace vondrel::desktop {

extern "C" {

enum BackendOutcome : std::int32_t {
  kBackendDone = 0,
  kBackendUnavailable = 1,
  kBackendFailed = 2,
  kBackendDeclined = 3,  // a dialog the user cancelled
};

// Where an entry writes why it was not done.
struct Reason {
  char* text;
  std::size_t size;  // of the buffer, the NUL included
};

// Receives bytes from a backend (a clipboard's text, a dialog's answer): returns false when it
// cannot take them (out of memory), which ends the transfer.
struct ByteSink {
  void* context;
  bool (*append)(void* context, const char* bytes, std::size_t size);
};

// One monitor as the desktop describes it, in the desktop's order.
struct MonitorRecord {
  std::int32_t x;
  std::int32_t y;
  std::int32_t width;
  std::int32_t height;
  std::int32_t depth;  // bits per pixel
  bool primary;
};

// Receives the monitors one by one.
struct MonitorSink {
  void* context;
  void (*add)(void* context, const MonitorRecord& monitor);
};

// Where a capture goes: `make` returns the rows of a black image of the size given, laid out as a
// 24-bit bottom-up BMP's pixel rows (see desktop/screen_bmp.h) with `*stride` bytes per row, or
// null when there is no memory for it.
struct ImageTarget {
  void* context;
  unsigned char* (*make)(void* context, std::int32_t width, std::int32_t height,
                         std::size_t* stride);
};

// One named filter of a file dialog with its glob patterns.
struct DialogFileFilter {
  const char* name;
  const char* const* globs;
  std::size_t glob_count;
};

enum DialogFileKind : std::int32_t { kDialogOpenFile = 0, kDialogSaveFile = 1, kDialogFolder = 2 };

struct DialogFileRequest {
  std::int32_t kind;  // DialogFileKind
  const char* title;
  const char* folder;  // the folder to start in, or empty for the toolkit's choice
  const char* name;    // the file name to start with (save dialogs), or empty
  const DialogFileFilter* filters;
  std::size_t filter_count;
};

struct DesktopBackend {
  std::uint32_t version;  // kBackendVersion

  // The screen. The monitors of the desktop (a desktop that composes its outputs into one image
  // reports that image as one primary monitor at (0, 0)).
  std::int32_t (*list_monitors)(const MonitorSink* sink, Reason* why);
  // The screen into one image made through `target`: where the backend lists monitors, the
  // rectangle from (0, 0) the size of the last desktop slot (see desktop/desktop_slots.h), else
  // the whole desktop composed.
  std::int32_t (*capture_screen)(const ImageTarget* target, Reason* why);

  // The clipboard's text as UTF-8. Empties the clipboard.
  std::int32_t (*clear_clipboard)(Reason* why);
  // Sends the clipboard's text to the sink; sends nothing when there is none.
  std::int32_t (*read_clipboard)(const ByteSink* sink, Reason* why);
  // Offers `size` bytes on the clipboard through an owner program; done once it holds it.
  std::int32_t (*offer_clipboard)(const char* utf8, std::size_t size, Reason* why);

  // The dialogs. Texts go in as NUL-terminated bytes; answers come out through sinks. Done when
  // the user confirmed, declined when they cancelled.
  std::int32_t (*notice)(const char* title, const char* text, Reason* why);
  std::int32_t (*input)(const char* title, const char* prompt, const char* text,
                        std::int32_t masked, const ByteSink* answer, Reason* why);
  std::int32_t (*file)(const DialogFileRequest* request, const ByteSink* answer, Reason* why);
  // The colour chooser, starting at black; gives 0x00BBGGRR.
  std::int32_t (*color)(std::int32_t* bgr, Reason* why);
  // The font chooser; writes the chosen family and gives the size in whole points.
  std::int32_t (*font)(const char* family, std::int32_t points, const ByteSink* family_answer,
                       std::int32_t* points_answer, Reason* why);
};

// extern "C" const DesktopBackend* <symbol>(uint32_t version): a module's lookup function for one
// of its tables. It returns null when it does not speak `version`.
using BackendLookup = const DesktopBackend* (*)(std::uint32_t version);

}  // extern "C"

inline constexpr std::uint32_t kBackendVersion = 1;

// Writes `text` into `why`, cut to fit (a no-op for a null reason or an empty buffer).
inline void set_reason(Reason* why, std::string_view text) {
  if (!why || !why->text || why->size == 0) return;
  std::size_t size = text.size() < why->size ? text.size() : why->size - 1;
  std::memcpy(why->text, text.data(), size);
  why->text[size] = '\0';
}

// Runs a module's `body(std::string& why)` as a table entry: what it throws fails the entry (a
// module's only exceptions are std::bad_alloc), and its reason goes to `why` unless it is done.
template <typename Body>
std::int32_t run_entry(Reason* why, Body body) {
  std::int32_t outcome = kBackendFailed;
  std::string reason;
  try {
    outcome = body(reason);
  } catch (...) {
    reason = "out of memory";
    outcome = kBackendFailed;
  }
  if (outcome != kBackendDone) set_reason(why, reason);
  return outcome;
}

// A reason buffer of its own, for a caller of a backend's entry.
struct ReasonBuffer {
  char text[400] = "";
  Reason reason{text, sizeof text};
  Reason* get() { return &reason; }
};

}  // namespace vondrel::desktop
