// SPDX-License-Identifier: MIT
// A screenshot through the desktop's screenshot portal (org.freedesktop.portal.Screenshot on the
// session bus), which GNOME and KDE offer instead of a capture protocol. The request is
// non-interactive; the portal answers with a signal on a request object, carrying the URI of a
// PNG file that it wrote, which is read into the capture image and then removed: it was made for
// this call alone.
//
// Each request has a private bus connection and a main context of its own, so that neither the
// host's GLib main loop nor its own bus connection sees anything of it. Only one request is out
// at a time: one that the user has not answered yet (a permission dialog left open) is kept, and
// the next call waits for its answer instead of asking again.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "desktop/session_bus/session_bus.h"

namespace vondrel::desktop {
namespace session_bus {

namespace {

// How long the portal may take to answer. GNOME asks the user, the first time, whether programs
// may take screenshots: a person needs time to read the dialog.
constexpr int kPortalTimeoutMs = 60000;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// How to allow screenshots for good, for the reasons below.
constexpr const char* kHowToAllow =
    " (to allow them for good: Settings > Privacy > Screenshots, or the permission store's entry"
    " screenshot/screenshot set to yes for this program)";

struct Answer {
  bool arrived = false;
  uint32_t response = 2;
  std::string uri;
};

void on_response(GDBusConnection*, const char*, const char*, const char*, const char*,
                 GVariant* parameters, void* data) {
  auto& answer = *static_cast<Answer*>(data);
  answer.arrived = true;
  GVariant* results = nullptr;
  g_variant_get(parameters, "(u@a{sv})", &answer.response, &results);
  const char* uri = nullptr;
  if (results && g_variant_lookup(results, "uri", "&s", &uri) && uri) answer.uri = uri;
  if (results) g_variant_unref(results);
}

// The request object's path, which the portal makes from our unique name and the token.
std::string request_path(GDBusConnection* bus, const std::string& token) {
  std::string sender = g_dbus_connection_get_unique_name(bus);
  if (!sender.empty() && sender[0] == ':') sender.erase(0, 1);
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// One request to the portal: its connection, the main context its answer arrives in, and the
// answer once it has.
struct Request {
  GMainContext* context = g_main_context_new();
  GDBusConnection* bus = nullptr;
  guint subscription = 0;
  Answer answer;

  ~Request() {
    if (bus) {
      if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    // What the closing left queued in the context goes with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
  }
};

// The request that the user has not answered yet, kept for the next call; the lock lets one
// request out at a time.
std::mutex g_requests;
Request* g_unanswered = nullptr;

// Sends the request and subscribes to its answer, in the request's context. Done, unavailable
// (no portal on the bus) or failed, with why.
int32_t send_request(Request& request, std::string& why) {
  static std::atomic<unsigned> requests{0};
  std::string token = "vondrel" + std::to_string(::getpid()) + "_" + std::to_string(++requests);
  std::string path = request_path(request.bus, token);
  // The answer may come before the call returns, so the subscription goes first.
  request.subscription = g_dbus_connection_signal_subscribe(
      request.bus, kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &request.answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  HeldError error;
  HeldVariant reply{g_dbus_connection_call_sync(
      request.bus, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalTimeoutMs, nullptr, &error.p)};
  if (reply.p) return kBackendDone;
  // A bus without the portal, or a portal without a screenshot backend, offers nothing here.
  bool missing =
      error.p && (g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                  g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                  g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
  if (missing) {
    why = "the session bus offers no screenshot portal";
    return kBackendUnavailable;
  }
  why = error.p ? error.p->message : "the portal did not answer";
  return kBackendFailed;
}

// Waits in the request's context until its answer arrives or `timeout_ms` pass; true once it
// has arrived.
bool wait_for_answer(Request& request, int timeout_ms) {
  g_main_context_push_thread_default(request.context);
  gint64 deadline = g_get_monotonic_time() + gint64{timeout_ms} * 1000;
  while (!request.answer.arrived && g_get_monotonic_time() < deadline) {
    // One wake-up at least every 100 ms, so that the deadline is kept without a timer source.
    GSource* tick = g_timeout_source_new(100);
    g_source_set_callback(
        tick, [](void*) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, request.context);
    g_main_context_iteration(request.context, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  g_main_context_pop_thread_default(request.context);
  return request.answer.arrived;
}

// Removes the file of an answer that is not used.
void discard(const Answer& answer) {
  Held<char, release_text> path{g_filename_from_uri(answer.uri.c_str(), nullptr, nullptr)};
  if (path.p) ::unlink(path.p);
}

// Reads the portal's PNG file into the capture image and removes it.
int32_t read_portal_image(const std::string& uri, const ImageTarget* target, std::string& why) {
  Held<char, release_text> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path.p) {
    why = "the portal's answer is not a file: " + uri;
    return kBackendFailed;
  }
  HeldError error;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.p, &error.p);
  ::unlink(path.p);
  if (!pixbuf) {
    why = std::string("the portal's image cannot be read: ") + (error.p ? error.p->message : "");
    return kBackendFailed;
  }
  Held<void, release_object> hold{pixbuf};
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    why = "the portal's image is not 8-bit RGB";
    return kBackendFailed;
  }
  if (width > kLargestImageSide || height > kLargestImageSide) {
    why = "the portal's image is larger than a BMP file can hold";
    return kBackendFailed;
  }
  std::size_t stride = 0;
  unsigned char* rows = target->make(target->context, width, height, &stride);
  if (!rows) {
    why = "out of memory";
    return kBackendFailed;
  }
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  auto source_stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  for (int y = 0; y < height; ++y) {
    const guchar* from = pixels + static_cast<std::size_t>(y) * source_stride;
    unsigned char* to = rows + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x, from += channels, to += 3) {
      to[0] = from[2];
      to[1] = from[1];
      to[2] = from[0];
    }
  }
  return kBackendDone;
}

}  // namespace

int32_t capture_with_portal(const ImageTarget* target, std::string& why) {
  std::lock_guard lock(g_requests);
  // An earlier request whose dialog the user has not answered yet is waited for, not asked again.
  if (Request* earlier = g_unanswered) {
    if (!wait_for_answer(*earlier, kPortalTimeoutMs)) {
      why = std::string("the desktop asks the user to allow screenshots, still unanswered") +
            kHowToAllow;
      return kBackendFailed;
    }
    g_unanswered = nullptr;
    std::unique_ptr<Request> answered(earlier);
    discard(answered->answer);
    if (answered->answer.response != 0) {
      why = std::string("the user did not allow screenshots") + kHowToAllow;
      return kBackendFailed;
    }
  }
  auto request = std::make_unique<Request>();
  g_main_context_push_thread_default(request->context);
  request->bus = connect_session_bus(why);
  int32_t outcome = request->bus ? send_request(*request, why) : kBackendUnavailable;
  g_main_context_pop_thread_default(request->context);
  if (outcome != kBackendDone) return outcome;
  if (!wait_for_answer(*request, kPortalTimeoutMs)) {
    // The desktop is asking the user; the request stays out for the next call.
    g_unanswered = request.release();
    why = std::string("the desktop asked the user to allow screenshots and had no answer in 60 s") +
          kHowToAllow;
    return kBackendFailed;
  }
  const Answer& answer = request->answer;
  if (answer.response == 1) {
    why = "the portal's request was cancelled";
    return kBackendFailed;
  }
  if (answer.response != 0) {
    why = std::string("the desktop did not allow the screenshot") + kHowToAllow;
    return kBackendFailed;
  }
  return read_portal_image(answer.uri, target, why);
}

}  // namespace session_bus
}  // namespace vondrel::desktop
