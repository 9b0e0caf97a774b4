// SPDX-License-Identifier: MIT
// The dialogs on a private X server, answered by xdotool as a user would answer them, while the
// test process shows GTK windows of its own: a focused one (the dialog's owner) and one kept
// above the others. A probe runs inside each dialog's main loop once the dialog is on screen and
// has the focus, looks at it and at the test's windows, and lets the keys go.
// Xlib's macros (None, Bool) must come after GoogleTest, which uses those names.
// clang-format off
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
// clang-format on

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "abi/settings.h"
#include "desktop/dialog_exports.h"
#include "desktop/dialogs_tool.h"
#include "desktop/xvfb_session.h"

namespace vondrel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records the window-state requests (_NET_WM_STATE client messages to the root window) that
// the process sends, which is how a window asks a window manager to keep it above others.
class StateRequests {
 public:
  struct Request {
    Window window;
    long action;  // 0 remove, 1 add
    // Name of the state's atom, such as _NET_WM_STATE_ABOVE. A message that names two states gives
    // two entries.
    std::string state;
  };

  StateRequests() : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    wm_state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    marker_ = XInternAtom(display_, "VONDREL_TEST_MARKER", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    XSync(display_, False);
    thread_ = std::thread([this] { listen(); });
  }
  ~StateRequests() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (display_) XCloseDisplay(display_);
  }
  // The requests that arrived so far. GTK sends them on the process's own connection, which the
  // server handles in order: once a marker sent after them on that connection has come, so have
  // they.
  std::vector<Request> take() {
    Display* gtk = gdk_x11_get_default_xdisplay();
    XEvent marker{};
    marker.xclient.type = ClientMessage;
    marker.xclient.window = DefaultRootWindow(gtk);
    marker.xclient.message_type = marker_;
    marker.xclient.format = 32;
    marker.xclient.data.l[0] = ++markers_sent_;
    XSendEvent(gtk, DefaultRootWindow(gtk), False, SubstructureNotifyMask, &marker);
    XFlush(gtk);
    auto until = std::chrono::steady_clock::now() + 10s;
    while (markers_seen_ < markers_sent_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(1ms);
    EXPECT_EQ(markers_seen_, markers_sent_) << "the marker did not come back";
    std::lock_guard lock(mutex_);
    return std::exchange(requests_, {});
  }

 private:
  void listen() {
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == ClientMessage && event.xclient.message_type == marker_)
          markers_seen_ = event.xclient.data.l[0];
        if (event.type != ClientMessage || event.xclient.message_type != wm_state_) continue;
        for (int i : {1, 2}) {
          if (!event.xclient.data.l[i]) continue;
          char* name = XGetAtomName(display_, static_cast<Atom>(event.xclient.data.l[i]));
          std::lock_guard lock(mutex_);
          requests_.push_back({event.xclient.window, event.xclient.data.l[0], name ? name : ""});
          if (name) XFree(name);
        }
      }
      std::this_thread::sleep_for(10ms);
    }
  }

  Display* display_;
  Atom wm_state_ = 0;
  Atom marker_ = 0;
  long markers_sent_ = 0;
  std::atomic<long> markers_seen_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Request> requests_;
};

// What the user does once the dialog is on screen.
struct Act {
  // For `type` the text is typed character by character, for `key` it is a key name such as
  // ctrl+a, and `close` ignores it.
  enum Kind { type, key, close } kind;
  std::string text;
};

// Sends the message a window manager sends when the user closes a window. It runs on the thread
// that plays the user, hence the short-lived connection in place of GTK's. `id` is the decimal
// number xdotool printed; std::stoul throws if it does not begin with one.
void close_window(const std::string& id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::stoul(id);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  // XCloseDisplay below also flushes it out, so no separate flush is needed.
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
}

// Finds the dialog by its exact title as a user's tool would, focuses it and acts; the dialog's
// window, or "" when it was not found.
std::string act_on(const std::string& title_pattern, const std::vector<Act>& acts) {
  std::string id;
  for (int attempt = 0; attempt < 100 && id.empty(); ++attempt) {
    ToolResult found = run_tool({"xdotool", "search", "--name", title_pattern});
    id = found.output.substr(0, found.output.find('\n'));
    if (id.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(id.empty()) << title_pattern;
  if (id.empty()) return id;
  // GTK hands the focus to a child window of its own, which --sync may wait for in vain.
  run_tool({"xdotool", "windowfocus", "--sync", id}, 1000);
  for (const Act& act : acts) {
    if (act.kind == Act::type)
      run_tool({"xdotool", "type", "--delay", "5", act.text});
    else if (act.kind == Act::key)
      run_tool({"xdotool", "key", act.text});
    else
      close_window(id);
  }
  return id;
}

// Finds a shown window by its exact title; one that exists but is not mapped yet does not count.
// with_dialog uses it twice, to notice that the dialog is up and to check that it is gone
// afterwards. It calls GTK, so it belongs on the GTK thread. Should several windows match, the
// last one in the list is returned.
GtkWindow* toplevel_titled(const std::string& title) {
  GtkWindow* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item; item = item->next) {
    GtkWindow* window = GTK_WINDOW(item->data);
    const char* t = gtk_window_get_title(window);
    // An untitled window has a null title, which must be ruled out before the comparison with a
    // std::string.
    if (t && title == t && gtk_widget_get_mapped(GTK_WIDGET(window))) found = window;
  }
  g_list_free(windows);
  return found;
}

class DialogTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps test programs that run side by side out of each other's
    // folders.
    folder_ = fs::temp_directory_path() / ("vondrel-dialogs-" + std::to_string(getpid()));
    fs::create_directories(folder_ / "home");
    // GTK keeps its settings, recent files and bookmarks away from the user's own.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("GIO_USE_VFS", "local", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
      setenv(name, (folder_ / "home").c_str(), 1);
    // The environment must be complete before gtk_init_check, which picks the display. xid() and
    // the Xlib calls in the tests need GDK to run on X11.
    unsetenv("WAYLAND_DISPLAY");
    xvfb_ = new XvfbSession();
    // Returning early leaves lib_ null, which the assertion in SetUp turns into a failed test
    // instead of a call through a null pointer.
    if (!xvfb_->ok() || !gtk_init_check(nullptr, nullptr)) return;
    lib_ = new DialogExports();
    owner_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(owner_, "Host window");
    gtk_window_set_default_size(owner_, 200, 100);
    above_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(above_, "Kept above");
    gtk_window_set_keep_above(above_, TRUE);
    gtk_widget_show(GTK_WIDGET(above_));
    gtk_widget_show(GTK_WIDGET(owner_));
    requests_ = new StateRequests();
  }
  static void TearDownTestSuite() {
    // The recorder goes before the server: its thread keeps reading from a connection to it, and
    // Xlib by default ends the process when a connection in use breaks.
    delete requests_;
    requests_ = nullptr;
    delete xvfb_;
    xvfb_ = nullptr;
    fs::remove_all(folder_);
  }

  void SetUp() override {
    ASSERT_TRUE(xvfb_ && xvfb_->ok() && lib_ && lib_->ok());
    ASSERT_TRUE(focus_owner());
    requests_->take();
  }

  // Gives the host window the focus and waits until it has it, as a dialog's owner is the active
  // window at the time of the call; false when it has not taken it within 3 s.
  static bool focus_owner() {
    gdk_window_focus(gtk_widget_get_window(GTK_WIDGET(owner_)), GDK_CURRENT_TIME);
    gdk_display_sync(gdk_display_get_default());  // sent now, not in some later test
    auto until = std::chrono::steady_clock::now() + 3s;
    while (!gtk_window_is_active(owner_) && std::chrono::steady_clock::now() < until)
      if (!gtk_main_iteration_do(FALSE)) std::this_thread::sleep_for(5ms);
    return gtk_window_is_active(owner_);
  }

  // Runs `call` (which shows the dialog titled `title`), lets `probe` look at the dialog once it
  // is on screen with the focus, then does `acts` on it from another thread, as the user.
  template <class Call>
  static auto with_dialog(const std::string& title, std::function<void(GtkWindow*)> probe,
                          std::vector<Act> acts, Call call, std::string search = "") {
    struct Watch {
      std::string title;
      std::function<void(GtkWindow*)> probe;
      std::atomic<bool> seen{false};
    } watch{title, std::move(probe)};
    guint source = g_timeout_add(
        20,
        [](gpointer data) -> gboolean {
          auto* w = static_cast<Watch*>(data);
          // Keys sent before the dialog has taken the focus would go to another window, which a
          // person, who sees where the focus is, would not type into.
          GtkWindow* dialog = toplevel_titled(w->title);
          if (!dialog || !gtk_window_is_active(dialog)) return G_SOURCE_CONTINUE;
          if (w->probe) w->probe(dialog);
          w->seen = true;
          return G_SOURCE_REMOVE;
        },
        &watch);
    if (search.empty()) search = "^" + title + "$";
    std::atomic<bool> returned{false};
    bool left_open = false;
    std::thread user([&] {
      auto until = std::chrono::steady_clock::now() + 10s;
      while (!watch.seen && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
      if (!watch.seen) return;
      std::string id = act_on(search, acts);
      // A dialog that the acts did not end is closed, so that the test fails instead of hanging.
      until = std::chrono::steady_clock::now() + 20s;
      while (!returned && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
      left_open = !returned;
      if (left_open && !id.empty()) close_window(id);
    });
    auto result = call();
    returned = true;
    user.join();
    if (!watch.seen) g_source_remove(source);
    EXPECT_TRUE(watch.seen) << "no focused dialog titled " << title;
    EXPECT_FALSE(left_open) << "the dialog was still open 20 s after the user's acts";
    EXPECT_EQ(toplevel_titled(title), nullptr) << "the dialog outlived the call";
    return result;
  }

  static inline fs::path folder_;
  static inline XvfbSession* xvfb_ = nullptr;
  static inline DialogExports* lib_ = nullptr;
  static inline GtkWindow* owner_ = nullptr;
  // Never given the focus by the tests. It shows what a dialog does to a window of the host that
  // is not its owner.
  static inline GtkWindow* above_ = nullptr;
  static inline StateRequests* requests_ = nullptr;
};

// The window must have been realised, as it has no GDK window before that, and GDK must run on
// X11.
Window xid(GtkWindow* window) {
  return gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window)));
}

// What a probe saw of the test's own windows while a dialog was open.
struct Observed {
  // The starting values describe a time with no dialog open. If the probe never ran, the tests'
  // checks of above_sensitive and transient_for_owner would therefore fail instead of passing by
  // chance.
  bool owner_sensitive = true;
  bool above_sensitive = true;
  bool transient_for_owner = false;
  bool dialog_above = false;
};

// The returned function writes through a reference, so `seen` must live until with_dialog has
// returned; the tests read it only after that.
std::function<void(GtkWindow*)> observe(Observed& seen, GtkWindow* owner, GtkWindow* above) {
  return [&seen, owner, above](GtkWindow* dialog) {
    seen.owner_sensitive = gtk_widget_get_sensitive(GTK_WIDGET(owner));
    seen.above_sensitive = gtk_widget_get_sensitive(GTK_WIDGET(above));
    seen.transient_for_owner = gtk_window_get_transient_for(dialog) == owner;
    seen.dialog_above =
        gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(dialog))) & GDK_WINDOW_STATE_ABOVE;
  };
}

// The kept-above window gives up that state while the dialog is open and gets it back after;
// nothing else of the test's is asked to change.
void expect_above_state_given_up_and_restored(StateRequests& requests, GtkWindow* above) {
  // Turns the requests into readable words in the order they came: action 0 gives "remove
  // _NET_WM_STATE_ABOVE" and action 1 the same with "add". Requests about other windows or states
  // are passed over. The whole list is compared, so a repeated request or the wrong order fails as
  // well.
  std::vector<std::string> asked;
  for (const auto& r : requests.take())
    if (r.window == xid(above) && r.state == "_NET_WM_STATE_ABOVE")
      asked.push_back((r.action ? "add " : "remove ") + r.state);
  EXPECT_EQ(asked,
            (std::vector<std::string>{"remove _NET_WM_STATE_ABOVE", "add _NET_WM_STATE_ABOVE"}));
}

TEST_F(DialogTest, NoticeBoxOfAbout) {
  Observed seen;
  std::string text;
  auto probe = observe(seen, owner_, above_);
  int32_t result = with_dialog(
      settings::kAboutTitle,
      [&](GtkWindow* dialog) {
        probe(dialog);
        gchar* shown = nullptr;
        // g_object_get hands out a copy of the string, which is why it is freed below.
        g_object_get(dialog, "text", &shown, nullptr);
        text = shown ? shown : "";
        g_free(shown);
      },
      {{Act::key, "Return"}}, [&] { return lib_->About(); }, "^Vondrel v1\\.0$");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, settings::kWebPage);
  // The owner stays as it is (the box is modal to it); the other window is insensitive.
  EXPECT_TRUE(seen.owner_sensitive);
  EXPECT_FALSE(seen.above_sensitive);
  EXPECT_TRUE(seen.transient_for_owner);
  EXPECT_TRUE(seen.dialog_above);
  EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(above_)));
  // Comes before the second About call, because take() returns everything recorded so far and that
  // call would add requests of its own.
  expect_above_state_given_up_and_restored(*requests_, above_);
  // Closing the box any other way counts as OK too.
  EXPECT_EQ(with_dialog(
                settings::kAboutTitle, nullptr, {{Act::close, ""}}, [&] { return lib_->About(); },
                "^Vondrel v1\\.0$"),
            0);
}

// A dialog without a focused GTK window is kept transient for the focused window of another
// toolkit in the same process, and for no window of another process.
TEST_F(DialogTest, NoticeBoxOwnedByAFocusedWindowOfThisProcessOnly) {
  // A plain Xlib connection plays the other toolkit: GTK knows nothing of the windows created on
  // it.
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  // Both passes create the same kind of window in this very process. Only the process id written
  // to _NET_WM_PID differs, so that property alone decides the expected owner. The type is
  // unsigned long because Xlib takes 32-bit property data as an array of longs.
  for (unsigned long pid :
       {static_cast<unsigned long>(getpid()), static_cast<unsigned long>(getpid()) + 1}) {
    SCOPED_TRACE(pid);
    Window other_toolkit = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 100, 100, 0, 0, 0);
    Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
    XChangeProperty(x, other_toolkit, pid_atom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    XMapWindow(x, other_toolkit);
    XSync(x, False);
    XWindowAttributes attributes{};
    // Setting the focus to a window that is not viewable is an X error, so the mapping is awaited
    // first, for 200 rounds of 5 ms, about a second.
    for (int i = 0; i < 200 && XGetWindowAttributes(x, other_toolkit, &attributes) &&
                    attributes.map_state != IsViewable;
         ++i)
      std::this_thread::sleep_for(5ms);
    XSetInputFocus(x, other_toolkit, RevertToParent, CurrentTime);
    XSync(x, False);
    auto until = std::chrono::steady_clock::now() + 3s;
    // Until GTK has handled the loss of focus it still reports owner_ as active, and the dialog
    // could be given that owner instead.
    while (gtk_window_is_active(owner_) && std::chrono::steady_clock::now() < until)
      if (!gtk_main_iteration_do(FALSE)) std::this_thread::sleep_for(5ms);
    Window transient_for = 0;
    int32_t result = with_dialog(
        settings::kAboutTitle,
        [&](GtkWindow* dialog) {
          // Read from the X property, since GTK's own getter can only name a GTK window. Without a
          // hint the value stays 0, which is what the second pass expects.
          XGetTransientForHint(gdk_x11_get_default_xdisplay(), xid(dialog), &transient_for);
        },
        {{Act::key, "Return"}}, [&] { return lib_->About(); }, "^Vondrel v1\\.0$");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(transient_for, pid == static_cast<unsigned long>(getpid()) ? other_toolkit : 0);
    XDestroyWindow(x, other_toolkit);
    XSync(x, False);
  }
  XCloseDisplay(x);
}

TEST_F(DialogTest, InputBoxAnswers) {
  const std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  struct Case {
    const char* name;
    std::string text;
    int32_t mode;
    std::vector<Act> acts;
    std::string expected;
  } cases[] = {
      {"caret after the default text, nothing selected",
       forty,
       0,
       {{Act::type, "!"}, {Act::key, "Return"}},
       forty + "!"},
      {"default text confirmed at once", forty, 0, {{Act::key, "Return"}}, forty},
      {"masked", "", 1, {{Act::type, "s3cret word"}, {Act::key, "Return"}}, "s3cret word"},
      {"escape", "kept?", 0, {{Act::type, "more"}, {Act::key, "Escape"}}, ""},
      {"closed", "kept?", 0, {{Act::close, ""}}, ""},
      {"cleared",
       "gone",
       0,
       {{Act::key, "ctrl+a"}, {Act::key, "BackSpace"}, {Act::key, "Return"}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Observed seen;
    bool visible = true;
    std::string prompt;
    auto probe = observe(seen, owner_, above_);
    std::string result = with_dialog(
        "Question",
        [&](GtkWindow* dialog) {
          probe(dialog);
          GList* widgets = gtk_container_get_children(
              GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
          for (GList* w = widgets; w; w = w->next) {
            if (GTK_IS_ENTRY(w->data)) visible = gtk_entry_get_visibility(GTK_ENTRY(w->data));
            if (GTK_IS_LABEL(w->data)) prompt = gtk_label_get_text(GTK_LABEL(w->data));
          }
          g_list_free(widgets);
        },
        c.acts,
        [&] {
          return std::string(lib_->InputBox("Question", "Your answer:", c.text.c_str(), c.mode));
        });
    EXPECT_EQ(result, c.expected);
    EXPECT_EQ(visible, c.mode == 0);
    EXPECT_EQ(prompt, "Your answer:");
    // The input box makes its owner insensitive as well.
    EXPECT_FALSE(seen.owner_sensitive);
    EXPECT_FALSE(seen.above_sensitive);
    EXPECT_TRUE(seen.transient_for_owner);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(owner_)));
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(above_)));
    expect_above_state_given_up_and_restored(*requests_, above_);
    ASSERT_TRUE(focus_owner());
  }
}

TEST_F(DialogTest, InputBoxShowsNothingForOtherModesAndDecodesItsTexts) {
  // No one is there to answer in this loop, so a dialog shown for one of these modes would hold
  // the call up.
  for (int32_t mode : {2, -1}) {
    auto start = std::chrono::steady_clock::now();
    EXPECT_STREQ(lib_->InputBox("Question", "Prompt", "text", mode), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, 50ms);
  }
  // GTK runs on the thread of the first dialog; a call from any other gives up at once.
  std::string from_other_thread = "not called";
  // The starting text tells a call that gave nothing from one that was never made. Joining at once
  // makes the result ready to read on the next line.
  std::thread([&] { from_other_thread = lib_->InputBox("Question", "Prompt", "text", 0); }).join();
  EXPECT_EQ(from_other_thread, "");
  // Windows-1252 bytes are shown as the characters they stand for; results are UTF-8.
  std::string prompt;
  // The byte E9 is é and becomes C3 A9 in the title, 80 is the euro sign and becomes E2 82 AC, and
  // EF is ï and becomes C3 AF. The search pattern stops before the é, so xdotool is given plain
  // ASCII.
  std::string result = with_dialog(
      "Caf\xc3\xa9",
      [&](GtkWindow* dialog) {
        GList* widgets = gtk_container_get_children(
            GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
        for (GList* w = widgets; w; w = w->next)
          if (GTK_IS_LABEL(w->data)) prompt = gtk_label_get_text(GTK_LABEL(w->data));
        g_list_free(widgets);
      },
      {{Act::key, "Return"}},
      [&] { return std::string(lib_->InputBox("Caf\xe9", "\x80 5", "na\xefve", 0)); }, "^Caf");
  EXPECT_EQ(prompt, "\xe2\x82\xac 5");
  EXPECT_EQ(result, "na\xc3\xafve");
}

TEST_F(DialogTest, PickersReturnTheChoice) {
  fs::path docs = folder_ / "docs";
  fs::create_directories(docs / "empty");
  std::ofstream(docs / "report.txt") << "existing";
  std::ofstream(docs / "notes.c") << "existing";
  std::string state;  // what the probe saw of the dialog
  auto chooser_state = [&](GtkWindow* dialog) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // The chooser names its folder once it has looked the folder up, which takes a moment.
    gchar* current = nullptr;
    for (int i = 0; i < 200 && !(current = gtk_file_chooser_get_current_folder(chooser)); ++i)
      if (!gtk_main_iteration_do(FALSE)) std::this_thread::sleep_for(10ms);
    state = std::string("in ") + (current ? current : "?");
    g_free(current);
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    for (GSList* f = filters; f; f = f->next)
      state += std::string(";") + gtk_file_filter_get_name(GTK_FILE_FILTER(f->data));
    g_slist_free(filters);
    if (GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser))
      state += std::string(";selected ") + gtk_file_filter_get_name(selected);
  };
  auto set_color = [](double r, double g, double b) {
    return [=](GtkWindow* dialog) {
      GdkRGBA rgba{r, g, b, 1};
      gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &rgba);
    };
  };
  auto font_state = [&](GtkWindow* dialog) {
    gchar* font = gtk_font_chooser_get_font(GTK_FONT_CHOOSER(dialog));
    state = font ? font : "";
    g_free(font);
  };
  const std::string report = (docs / "report.txt").string();
  struct Case {
    const char* name;
    const char* title;
    std::function<void(GtkWindow*)> probe;
    std::vector<Act> acts;
    std::function<std::string()> call;
    std::string expected;
    std::string expected_state;
  } cases[] = {
      {"open the default file",
       "Open",
       chooser_state,
       {{Act::key, "Return"}},
       [&] {
         return std::string(
             lib_->OpenDialog("Open", report.c_str(), "Text files|*.txt|C sources|*.c;*.h"));
       },
       report,
       "in " + docs.string() + ";Text files;C sources;selected Text files"},
      {"open cancelled",
       "Open",
       chooser_state,
       {{Act::key, "Escape"}},
       [&] { return std::string(lib_->OpenDialog("Open", (docs / "*.txt").c_str(), "")); },
       "",
       "in " + docs.string()},
      {"save over an existing file without being asked",
       "Save as",
       nullptr,
       {{Act::key, "Return"}},
       [&] { return std::string(lib_->SaveDialog("Save as", report.c_str(), "")); },
       report,
       ""},
      {"save under a typed name",
       "Save as",
       nullptr,
       {{Act::key, "ctrl+a"}, {Act::type, "typed.txt"}, {Act::key, "Return"}},
       [&] { return std::string(lib_->SaveDialog("Save as", (docs / "x.txt").c_str(), "")); },
       (docs / "typed.txt").string(),
       ""},
      {"folder",
       "Pick a folder",
       chooser_state,
       {{Act::key, "Return"}},
       [&] { return std::string(lib_->SelectPath("Pick a folder", (docs / "empty/").c_str())); },
       (docs / "empty/").string(),
       "in " + (docs / "empty").string()},
      {"folder cancelled",
       "Pick a folder",
       nullptr,
       {{Act::key, "Escape"}},
       [&] { return std::string(lib_->SelectPath("Pick a folder", docs.c_str())); },
       "",
       ""},
      {"colour starts black",
       "Color",
       nullptr,
       {{Act::key, "Return"}},
       [&] { return std::to_string(lib_->ColorDialog()); },
       "0",
       ""},
      {"pure red",
       "Color",
       set_color(1, 0, 0),
       {{Act::key, "Return"}},
       [&] { return std::to_string(lib_->ColorDialog()); },
       "255",
       ""},
      {"pure blue",
       "Color",
       set_color(0, 0, 1),
       {{Act::key, "Return"}},
       [&] { return std::to_string(lib_->ColorDialog()); },
       "16711680",
       ""},
      {"colour cancelled",
       "Color",
       set_color(0, 1, 0),
       {{Act::key, "Escape"}},
       [&] { return std::to_string(lib_->ColorDialog()); },
       "-1",
       ""},
      {"font confirmed unchanged",
       "Font",
       font_state,
       {{Act::key, "Return"}},
       [&] { return std::string(lib_->FontDialog("DejaVu Sans", 12)); },
       "DejaVu Sans 12",
       "DejaVu Sans 12"},
      {"font cancelled",
       "Font",
       nullptr,
       {{Act::key, "Escape"}},
       [&] { return std::string(lib_->FontDialog("No Such Face", 9)); },
       "No Such Face 0",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state.clear();
    Observed seen;
    auto probe = observe(seen, owner_, above_);
    std::string result = with_dialog(
        c.title,
        [&](GtkWindow* dialog) {
          probe(dialog);
          if (c.probe) c.probe(dialog);
        },
        c.acts, c.call);
    EXPECT_EQ(result, c.expected);
    if (!c.expected_state.empty()) {
      EXPECT_EQ(state, c.expected_state);
    }
    EXPECT_TRUE(seen.owner_sensitive);
    EXPECT_FALSE(seen.above_sensitive);
    EXPECT_TRUE(seen.transient_for_owner);
    EXPECT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(above_)));
    ASSERT_TRUE(focus_owner());
  }
}

}  // namespace
}  // namespace vondrel::test
