// SPDX-License-Identifier: MIT
// The USB devices plugged into the machine, as the kernel lists them in sysfs.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vondrel::platform {

struct UsbDevice {
  // The kernel's name of the device: "usb<bus>" for a root hub, "<bus>-<port>[.<port>]..." for
  // the others.
  std::string name;
  // Its serial number string without the line break sysfs ends it with; empty when it has none.
  std::string serial;
  // Its removable attribute says "removable": the port it is plugged into is one a user reaches
  // (not "fixed" inside the case, nor "unknown").
  bool removable_port = false;
  // One of its interfaces is of the mass-storage class (08).
  bool storage = false;
  // A disk below one of its mass-storage interfaces has its removable flag set (sticks, card
  // readers).
  bool removable_disk = false;
};

// The USB devices of /sys/bus/usb/devices in bus and port order: by bus number, then port by port
// along the path from the root hub, so a hub comes before the devices plugged into it. An empty
// list when the system has no USB bus; nullopt, with the reason in errno, when sysfs cannot be
// read (ENODEV when it is not mounted on /sys).
std::optional<std::vector<UsbDevice>> usb_devices();

}  // namespace vondrel::platform
