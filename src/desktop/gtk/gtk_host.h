// SPDX-License-Identifier: MIT
// What every dialog of the module shares: starting GTK on the caller's thread, the dialog owner,
// the handling of the process's other windows while a dialog is open, and running a dialog to
// its end.
#pragma once

#include <gtk/gtk.h>

#include <vector>

namespace vondrel::desktop {

// Held for the length of one dialog call. ready() is false when GTK cannot reach the display,
// or when the call comes from a thread other than the one that GTK runs on (GTK is not
// thread-safe, and waiting for a main loop that another thread runs would hang the caller).
// Nothing reaches stderr meanwhile.
class GtkCall {
 public:
  GtkCall();
  ~GtkCall();
  GtkCall(const GtkCall&) = delete;
  GtkCall& operator=(const GtkCall&) = delete;
  bool ready() const { return ready_; }

 private:
  bool ready_ = false;
  bool acquired_ = false;
  int saved_stderr_ = -1;
};

// The process's focused top-level GTK window, which a dialog is kept transient for; null if
// none. (A focused window of another toolkit in the process is found by prepare_dialog.)
GtkWindow* dialog_owner();

// While a dialog is open, the process's other visible top-level windows are insensitive and
// windows that were kept above the others are not; end() (or the destructor) restores both.
// The owner stays sensitive unless `include_owner` is set: the dialog is modal to it anyway.
class ModalWindows {
 public:
  ModalWindows(GtkWindow* owner, bool include_owner);
  ~ModalWindows() { end(); }
  ModalWindows(const ModalWindows&) = delete;
  ModalWindows& operator=(const ModalWindows&) = delete;
  void end();

 private:
  struct Record {
    GtkWindow* window;
    bool made_insensitive;
    bool was_above;
  };
  std::vector<Record> records_;
};

// Makes `dialog` modal, transient for the owner, kept above, presented (and so focused) as soon
// as it is mapped, and no larger than the work area. `width` and `height` are the size it would
// like, or -1 for its natural size.
void prepare_dialog(GtkWidget* dialog, GtkWindow* owner, int width, int height);

// Runs the dialog until it is answered or closed and returns the response.
int run_dialog(GtkWidget* dialog);

// Restores the other windows, destroys the dialog and handles the events that follow, so that
// the dialog is gone from the screen when the call returns.
void finish_dialog(GtkWidget* dialog, ModalWindows& modal);

}  // namespace vondrel::desktop
