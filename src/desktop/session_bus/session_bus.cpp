// SPDX-License-Identifier: MIT
#include "desktop/session_bus/session_bus.h"

#include <unistd.h>

#include <cstdlib>

namespace vondrel::desktop::session_bus {

// The environment's address wins; otherwise the socket in the runtime directory is used, so
// /run/user/1000 gives unix:path=/run/user/1000/bus. Empty means that there is no bus to try.
std::string session_bus_address() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string socket = std::string(runtime) + "/bus";
  if (::access(socket.c_str(), F_OK) != 0) return {};
  return "unix:path=" + socket;
}

// Opens a new connection instead of GLib's shared one, and the caller owns the reference. The
// message bus flag makes GLib register with the bus, which assigns the unique name that
// request_path needs. `why` is set whenever null is returned.
GDBusConnection* connect_session_bus(std::string& why) {
  std::string address = session_bus_address();
  if (address.empty()) {
    why = "no session bus";
    return nullptr;
  }
  HeldError error;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, &error.p);
  if (!bus)
    why = std::string("the session bus cannot be reached: ") + (error.p ? error.p->message : "");
  return bus;
}

bool name_has_owner(GDBusConnection* bus, const char* name) {
  HeldVariant reply{g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      nullptr)};
  // Stays false when the call fails or takes over 3 seconds, so an unresponsive bus counts as
  // lacking the name.
  gboolean owned = FALSE;
  if (reply.p) g_variant_get(reply.p, "(b)", &owned);
  return owned;
}

}  // namespace vondrel::desktop::session_bus
