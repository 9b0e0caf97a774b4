// SPDX-License-Identifier: MIT
// The interface between the core and the GTK dialog module (libvondrel-gtk.so).
//
// The core never links GTK: it loads the module on the first dialog and calls it through the one
// table that the module exports. Every text crosses as NUL-terminated bytes; the module turns
// them into display text itself. Each entry returns 1 when the user confirmed and 0 otherwise,
// including when no dialog could be shown at all (GTK cannot reach the display, or the call
// comes from a thread other than the one GTK was started on), so the core answers with the
// dialog's cancel result in every case but one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vondrel::desktop {

inline constexpr const char* kGtkModuleFile = "libvondrel-gtk.so";
inline constexpr const char* kGtkEntrySymbol = "vondrel_gtk_dialogs";
inline constexpr std::uint32_t kGtkBridgeVersion = 1;

extern "C" {

// Where the module writes a text answer; `append` may be called several times.
struct DialogTextSink {
  void* context;
  void (*append)(void* context, const char* bytes, std::size_t size);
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
  const char* folder;  // the folder to start in, or empty for GTK's choice
  const char* name;    // the file name to start with (save dialogs), or empty
  const DialogFileFilter* filters;
  std::size_t filter_count;
};

struct GtkDialogTable {
  std::uint32_t version;  // kGtkBridgeVersion
  // A message box with one OK button; returns once it is closed (or at once without a desktop).
  std::int32_t (*notice)(const char* title, const char* text);
  // A one-line entry; writes the text of the entry on OK.
  std::int32_t (*input)(const char* title, const char* prompt, const char* text,
                        std::int32_t masked, DialogTextSink* answer);
  // A file or folder chooser; writes the chosen path (file system bytes).
  std::int32_t (*file)(const DialogFileRequest* request, DialogTextSink* answer);
  // The colour chooser, starting at black; gives 0x00BBGGRR.
  std::int32_t (*color)(std::int32_t* bgr);
  // The font chooser; writes the chosen family and gives the size in whole points.
  std::int32_t (*font)(const char* family, std::int32_t points, DialogTextSink* family_answer,
                       std::int32_t* points_answer);
};

// The module's one exported symbol.
using GtkDialogEntry = const GtkDialogTable* (*)();

}  // extern "C"

// The module's table, or null when no desktop is configured or the module is missing or of
// another version. Loading is tried once; later calls return what the first one found.
const GtkDialogTable* gtk_dialogs();

}  // namespace vondrel::desktop
