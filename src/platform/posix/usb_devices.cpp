// SPDX-License-Identifier: MIT
#include "platform/usb_devices.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <set>
#include <string_view>

#include "platform/file.h"

namespace vondrel::platform {

namespace {

constexpr std::string_view kBusDevices = "/sys/bus/usb/devices/";
constexpr std::string_view kDisks = "/sys/block/";
// The interface class of mass storage: sticks, card readers and disks, by either protocol
// (bulk-only or UAS).
constexpr std::string_view kStorageClass = "08";

// sysfs is the kernel's own: no user makes links in it, so its paths are opened as they are
// rather than walked as the paths an export is given are (see file_system.h). That also lets a
// test's umockdev testbed, which stands in for /sys by catching the C library's path calls, be
// read in its place.

// The names in a folder, "." and ".." left out; nullopt with errno set when it cannot be listed.
std::optional<std::vector<std::string>> names_in(std::string_view folder) {
  DIR* dir = opendir(std::string(folder).c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  closedir(dir);
  return names;
}

// A sysfs attribute's text without the line break that ends it; nullopt when the device has no
// such attribute or it cannot be read. No attribute read here comes near a page, the most sysfs
// gives.
std::optional<std::string> attribute(std::string_view device, std::string_view name) {
  const std::string path = std::string(device) + "/" + std::string(name);
  File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.is_open()) return std::nullopt;
  std::string text(4096, '\0');
  int64_t got = file.read_full(text.data(), text.size());
  if (got < 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(got));
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Where a symbolic link points, as written in it; empty when it is no link.
std::string link_target(const std::string& path) {
  std::string target(256, '\0');
  for (;;) {
    ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

// The numbers in a device's name, in order: the bus, then the port at each hub down from the
// root ("usb2" gives {2}, "2-1.4" gives {2, 1, 4}).
std::vector<uint64_t> bus_and_ports(std::string_view name) {
  std::vector<uint64_t> numbers;
  bool in_number = false;
  for (char c : name) {
    if (c < '0' || c > '9') {
      in_number = false;
      continue;
    }
    if (!in_number) numbers.push_back(0);
    in_number = true;
    numbers.back() = numbers.back() * 10 + static_cast<uint64_t>(c - '0');
  }
  return numbers;
}

// Marks the devices that have a disk with its removable flag set below one of their storage
// interfaces. A disk's link in /sys/block runs through the folders of its parents, so the
// interface is one part of that path.
void mark_removable_disks(const std::set<std::string>& storage_interfaces,
                          std::vector<UsbDevice>& devices) {
  if (storage_interfaces.empty()) return;
  for (const std::string& disk : names_in(kDisks).value_or(std::vector<std::string>{})) {
    const std::string path = std::string(kDisks) + disk;
    if (attribute(path, "removable") != "1") continue;
    const std::string link = link_target(path);
    std::string_view target = link;
    while (!target.empty()) {
      std::string_view part = target.substr(0, target.find('/'));
      target.remove_prefix(std::min(target.size(), part.size() + 1));
      if (!storage_interfaces.contains(std::string(part))) continue;
      std::string_view owner = part.substr(0, part.find(':'));
      for (UsbDevice& device : devices)
        if (device.name == owner) device.removable_disk = true;
    }
  }
}

}  // namespace

std::optional<std::vector<UsbDevice>> usb_devices() {
  std::optional<std::vector<std::string>> names = names_in(kBusDevices);
  if (!names) {
    // A kernel built without USB has no USB bus, which is no failure; a /sys without any bus at
    // all is sysfs not mounted there.
    if (errno != ENOENT) return std::nullopt;
    struct stat buses {};
    if (stat("/sys/bus", &buses) == 0 && S_ISDIR(buses.st_mode)) return std::vector<UsbDevice>{};
    errno = ENODEV;
    return std::nullopt;
  }
  // Interfaces are named "<device>:<configuration>.<interface>", devices have no colon.
  std::vector<UsbDevice> devices;
  std::set<std::string> storage_interfaces;
  for (const std::string& name : *names) {
    const std::string path = std::string(kBusDevices) + name;
    if (name.find(':') != std::string::npos) {
      if (attribute(path, "bInterfaceClass") == kStorageClass) storage_interfaces.insert(name);
      continue;
    }
    UsbDevice device;
    device.name = name;
    device.serial = attribute(path, "serial").value_or("");
    device.removable_port = attribute(path, "removable") == "removable";
    devices.push_back(std::move(device));
  }
  for (const std::string& interface : storage_interfaces)
    for (UsbDevice& device : devices)
      if (device.name == interface.substr(0, interface.find(':'))) device.storage = true;
  mark_removable_disks(storage_interfaces, devices);
  std::sort(devices.begin(), devices.end(), [](const UsbDevice& a, const UsbDevice& b) {
    return bus_and_ports(a.name) < bus_and_ports(b.name);
  });
  return devices;
}

}  // namespace vondrel::platform
