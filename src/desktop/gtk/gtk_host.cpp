// SPDX-License-Identifier: MIT
#include "desktop/gtk/gtk_host.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#ifdef GDK_WINDOWING_X11
#include <X11/Xatom.h>
#include <gdk/gdkx.h>
#endif

namespace vondrel::desktop {

namespace {

// The thread GTK was started on; every later call must come from it. The lock is held while the
// first caller starts GTK, so that two threads calling at once cannot both start it; it is never
// held while a dialog is open.
std::mutex g_start_lock;
bool g_started = false;
pthread_t g_gtk_thread;

GdkRectangle work_area(GtkWindow* near) {
  GdkRectangle area{0, 0, 800, 600};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkWindow* near_window = near ? gtk_widget_get_window(GTK_WIDGET(near)) : nullptr;
  GdkMonitor* monitor = near_window ? gdk_display_get_monitor_at_window(display, near_window)
                                    : gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Gives a mapped window the focus. A window manager is asked as usual; without one, the focus is
// set directly, at the current server time: the time of the user's last key, which GTK would
// use, lies before the last focus change when a dialog has just gone, and would be ignored.
void take_focus(GtkWindow* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk_window || !gtk_widget_get_mapped(GTK_WIDGET(window))) return;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_WINDOW(gdk_window) &&
      !gdk_x11_screen_supports_net_wm_hint(gdk_window_get_screen(gdk_window),
                                           gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
    gdk_window_raise(gdk_window);
    gdk_window_focus(gdk_window, GDK_CURRENT_TIME);
    return;
  }
#endif
  gtk_window_present(window);
}

#ifdef GDK_WINDOWING_X11
// The X window that has the focus when it belongs to this process but not to GTK (a window of
// another toolkit in the same process), found by its _NET_WM_PID; 0 when there is none.
Window focused_foreign_window(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return 0;
  Display* x = gdk_x11_display_get_xdisplay(display);
  Atom pid_atom = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_PID");
  gdk_x11_display_error_trap_push(display);
  Window window = 0, found = 0;
  int revert = 0;
  XGetInputFocus(x, &window, &revert);
  while (window != 0 && window != PointerRoot && !found) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(x, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
      if (format == 32 && count == 1 &&
          *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(getpid()))
        found = window;
      XFree(data);
      if (!found) break;  // another process's window
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int child_count = 0;
    if (!found && !XQueryTree(x, window, &root, &parent, &children, &child_count)) break;
    if (children) XFree(children);
    if (!found) window = parent == root ? 0 : parent;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  if (found && gdk_x11_window_lookup_for_display(display, found)) return 0;  // one of GTK's own
  return found;
}

// A dialog without a GTK owner is kept transient for the focused window of another toolkit of
// this process, once the dialog has an X window of its own.
void on_dialog_realized(GtkWidget* dialog, gpointer) {
  GdkDisplay* display = gtk_widget_get_display(dialog);
  Window owner = focused_foreign_window(display);
  if (!owner) return;
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
  if (!foreign) return;
  gdk_window_set_transient_for(gtk_widget_get_window(dialog), foreign);
  g_object_set_data_full(G_OBJECT(dialog), "vondrel-foreign-owner", foreign, g_object_unref);
}
#endif

// Without a window manager nothing gives a new window the focus, so the dialog takes it itself.
// A dialog that still came out larger than the screen is brought back inside it.
gboolean on_dialog_mapped(GtkWidget* dialog, GdkEvent*, gpointer) {
  GtkWindow* window = GTK_WINDOW(dialog);
  GdkRectangle area = work_area(gtk_window_get_transient_for(window));
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  if (width > area.width || height > area.height)
    gtk_window_resize(window, std::min(width, area.width), std::min(height, area.height));
  take_focus(window);
  return FALSE;
}

}  // namespace

GtkCall::GtkCall() {
  std::unique_lock start(g_start_lock);
  if (g_started && !pthread_equal(g_gtk_thread, pthread_self())) return;
  // GTK and the libraries below it write warnings straight to stderr (part of them through
  // GLib's structured logging, which no handler of ours may take over without risking the
  // host's own). The library writes nothing there, so stderr points at /dev/null meanwhile.
  std::fflush(stderr);
  saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (int null = saved_stderr_ < 0 ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC); null >= 0) {
    dup2(null, STDERR_FILENO);
    close(null);
  }
  if (!g_started) {
    // A host that runs GTK itself runs it on its main thread: that is the only thread from
    // which a dialog can be shown without racing the host's own main loop.
    if (gdk_display_get_default() && gettid() != getpid()) return;
    // The host's locale is the host's business: GTK would otherwise switch it to the
    // environment's, changing how the host's own number formatting behaves.
    gtk_disable_setlocale();
    if (!gtk_init_check(nullptr, nullptr)) return;
    g_started = true;
    g_gtk_thread = pthread_self();
  }
  start.unlock();
  if (!g_main_context_acquire(g_main_context_default())) return;
  acquired_ = true;
  ready_ = true;
}

GtkCall::~GtkCall() {
  if (acquired_) g_main_context_release(g_main_context_default());
  if (saved_stderr_ >= 0) {
    std::fflush(stderr);
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
  }
}

GtkWindow* dialog_owner() {
  GtkWindow* owner = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_TOPLEVEL &&
        gtk_widget_get_visible(GTK_WIDGET(window)) && gtk_window_is_active(window)) {
      owner = window;
      break;
    }
  }
  g_list_free(windows);
  return owner;
}

ModalWindows::ModalWindows(GtkWindow* owner, bool include_owner) {
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    GtkWidget* widget = GTK_WIDGET(window);
    if (gtk_window_get_window_type(window) != GTK_WINDOW_TOPLEVEL ||
        !gtk_widget_get_visible(widget))
      continue;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    Record record{window, false, false};
    record.was_above = gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_ABOVE);
    if ((window != owner || include_owner) && gtk_widget_get_sensitive(widget)) {
      gtk_widget_set_sensitive(widget, FALSE);
      record.made_insensitive = true;
    }
    if (record.was_above) gtk_window_set_keep_above(window, FALSE);
    if (record.made_insensitive || record.was_above) {
      g_object_ref(window);
      records_.push_back(record);
    }
  }
  g_list_free(windows);
}

void ModalWindows::end() {
  for (const Record& record : records_) {
    if (record.made_insensitive) gtk_widget_set_sensitive(GTK_WIDGET(record.window), TRUE);
    if (record.was_above) gtk_window_set_keep_above(record.window, TRUE);
    g_object_unref(record.window);
  }
  records_.clear();
}

void prepare_dialog(GtkWidget* dialog, GtkWindow* owner, int width, int height) {
  GtkWindow* window = GTK_WINDOW(dialog);
  if (owner) gtk_window_set_transient_for(window, owner);
  gtk_window_set_modal(window, TRUE);
  gtk_window_set_keep_above(window, TRUE);
  gtk_window_set_position(window, owner ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
  GdkRectangle area = work_area(owner);
  if (width > 0) width = std::min(width, area.width * 9 / 10);
  if (height > 0) height = std::min(height, area.height * 9 / 10);
  if (width > 0 || height > 0) gtk_window_set_default_size(window, width, height);
  g_signal_connect(dialog, "map-event", G_CALLBACK(on_dialog_mapped), nullptr);
#ifdef GDK_WINDOWING_X11
  if (!owner) g_signal_connect_after(dialog, "realize", G_CALLBACK(on_dialog_realized), nullptr);
#endif
}

int run_dialog(GtkWidget* dialog) { return gtk_dialog_run(GTK_DIALOG(dialog)); }

void finish_dialog(GtkWidget* dialog, ModalWindows& modal) {
  modal.end();
  GtkWindow* owner = gtk_window_get_transient_for(GTK_WINDOW(dialog));
  if (owner) g_object_ref(owner);
  gtk_widget_destroy(dialog);
  // The owner gets the focus back, as it would from a window manager.
  if (owner) {
    take_focus(owner);
    g_object_unref(owner);
  }
  // A round trip makes sure the server has taken the window away; the events it caused are
  // handled here rather than in whatever main loop the host runs next. The bound keeps a host's
  // ever-ready source from holding the call.
  if (GdkDisplay* display = gdk_display_get_default()) gdk_display_sync(display);
  for (int i = 0; i < 1000 && gtk_events_pending(); ++i) gtk_main_iteration_do(FALSE);
}

}  // namespace vondrel::desktop
