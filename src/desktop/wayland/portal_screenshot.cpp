// SPDX-License-Identifier: MIT
// A screenshot through the desktop's screenshot portal (org.freedesktop.portal.Screenshot on the
// session bus), which GNOME and KDE offer instead of a capture protocol. The request is
// non-interactive; the portal answers with a signal on a request object, carrying the URI of a
// PNG file that it wrote, which is read into the capture image and then removed: it was made for
// this call alone.
//
// Each call has a private bus connection and a main context of its own, so that neither the
// host's GLib main loop nor its own bus connection sees anything of it.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

#include "desktop/wayland/wayland_module.h"

namespace vondrel::desktop::wayland {

namespace {

// How long the portal may take to answer: it may ask the user once whether this program may take
// screenshots.
constexpr int kPortalTimeoutMs = 20000;

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// The session bus's address: DBUS_SESSION_BUS_ADDRESS, else the bus socket that systemd's user
// session keeps in XDG_RUNTIME_DIR. GIO's own lookup is not used, since without either it would
// start a bus of its own (dbus-launch).
std::string session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string socket = std::string(runtime) + "/bus";
  if (::access(socket.c_str(), F_OK) != 0) return {};
  return "unix:path=" + socket;
}

// GLib objects released with their holder.
template <typename T, void (*Release)(T*)>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) Release(p);
  }
};
void release_object(void* p) { g_object_unref(p); }
void release_error(GError* e) { g_error_free(e); }
void release_variant(GVariant* v) { g_variant_unref(v); }
void release_text(char* t) { g_free(t); }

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

// Asks the portal and waits for its answer in `context`.
int32_t ask_portal(GDBusConnection* bus, GMainContext* context, Answer& answer, std::string& why) {
  static std::atomic<unsigned> requests{0};
  std::string token = "vondrel" + std::to_string(::getpid()) + "_" + std::to_string(++requests);
  std::string path = request_path(bus, token);
  // The answer may come before the call returns, so the subscription goes first.
  guint subscription = g_dbus_connection_signal_subscribe(
      bus, kPortalName, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_response, &answer, nullptr);
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
  g_variant_builder_add(&options, "{sv}", "interactive", g_variant_new_boolean(FALSE));
  Held<GError, release_error> error;
  Held<GVariant, release_variant> reply{g_dbus_connection_call_sync(
      bus, kPortalName, kPortalPath, "org.freedesktop.portal.Screenshot", "Screenshot",
      g_variant_new("(sa{sv})", "", &options), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
      kPortalTimeoutMs, nullptr, &error.p)};
  int32_t outcome = kWaylandDone;
  if (!reply.p) {
    why = error.p ? error.p->message : "the portal did not answer";
    // A bus without the portal, or a portal without a screenshot backend, offers nothing here.
    bool missing =
        error.p && (g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                    g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
                    g_error_matches(error.p, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER));
    outcome = missing ? kWaylandUnavailable : kWaylandFailed;
  } else {
    gint64 deadline = g_get_monotonic_time() + gint64{kPortalTimeoutMs} * 1000;
    while (!answer.arrived && g_get_monotonic_time() < deadline) {
      // One wake-up at least every 100 ms, so that the deadline is kept without a timer source.
      GSource* tick = g_timeout_source_new(100);
      g_source_set_callback(
          tick, [](void*) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(tick, context);
      g_main_context_iteration(context, TRUE);
      g_source_destroy(tick);
      g_source_unref(tick);
    }
    if (!answer.arrived) {
      why = "the portal did not answer in time";
      outcome = kWaylandFailed;
    }
  }
  g_dbus_connection_signal_unsubscribe(bus, subscription);
  return outcome;
}

// Reads the portal's PNG file into the capture image and removes it.
int32_t read_portal_image(const std::string& uri, const ImageTarget* target, std::string& why) {
  Held<char, release_text> path{g_filename_from_uri(uri.c_str(), nullptr, nullptr)};
  if (!path.p) {
    why = "the portal's answer is not a file: " + uri;
    return kWaylandFailed;
  }
  Held<GError, release_error> error;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(path.p, &error.p);
  ::unlink(path.p);
  if (!pixbuf) {
    why = std::string("the portal's image cannot be read: ") + (error.p ? error.p->message : "");
    return kWaylandFailed;
  }
  Held<void, release_object> hold{pixbuf};
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 ||
      gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB) {
    why = "the portal's image is not 8-bit RGB";
    return kWaylandFailed;
  }
  if (width > kLargestImageSide || height > kLargestImageSide) {
    why = "the portal's image is larger than a BMP file can hold";
    return kWaylandFailed;
  }
  std::size_t stride = 0;
  unsigned char* rows = target->make(target->context, width, height, &stride);
  if (!rows) {
    why = "out of memory";
    return kWaylandFailed;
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
  return kWaylandDone;
}

}  // namespace

int32_t capture_with_portal(const ImageTarget* target, std::string& why) {
  std::string address = session_bus_address();
  if (address.empty()) {
    why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
    return kWaylandUnavailable;
  }
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  int32_t outcome = kWaylandFailed;
  {
    Held<GError, release_error> error;
    Held<void, release_object> bus{g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error.p)};
    if (!bus.p) {
      why = std::string("the session bus cannot be reached: ") + (error.p ? error.p->message : "");
      outcome = kWaylandUnavailable;
    } else {
      auto* connection = static_cast<GDBusConnection*>(bus.p);
      Answer answer;
      outcome = ask_portal(connection, context, answer, why);
      if (outcome == kWaylandDone) {
        if (answer.response != 0) {
          why = answer.response == 1 ? "the portal's request was cancelled"
                                     : "the portal refused the screenshot";
          outcome = kWaylandFailed;
        } else {
          outcome = read_portal_image(answer.uri, target, why);
        }
      }
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
    }
  }
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return outcome;
}

}  // namespace vondrel::desktop::wayland
