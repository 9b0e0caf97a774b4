// SPDX-License-Identifier: MIT
// GetUSBSerial on Linux, where it reads the USB devices from sysfs: the vondrel command runs
// under umockdev-run, whose preload library shows it a /sys made of the devices described here
// in umockdev's record format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/shell.h"
#include "support/temp_folder.h"

namespace {

using vondrel::test::TempFolder;

constexpr const char* kController = "/devices/pci0000:00/0000:00:14.0";

// One device of the record: its path under /sys, then its lines (E: udev properties, A: sysfs
// attributes, as the kernel writes them, with their line breaks).
std::string entry(const std::string& path, const std::vector<std::string>& lines) {
  std::string text = "P: " + path + "\n";
  for (const std::string& line : lines) text += line + "\n";
  return text + "\n";
}

// The xHCI controller and its root hub of bus 1 and 2, as every machine below has them.
std::string controller() {
  std::string text = entry(kController, {"E: DRIVER=xhci_hcd", "E: SUBSYSTEM=pci",
                                         "A: class=0x0c0330\\n", "A: vendor=0x8086\\n"});
  for (const char* bus : {"1", "2"})
    text +=
        entry(std::string(kController) + "/usb" + bus,
              {"E: DEVTYPE=usb_device", "E: DRIVER=usb", "E: SUBSYSTEM=usb",
               std::string("A: busnum=") + bus + "\\n", "A: devpath=0\\n", "A: bDeviceClass=09\\n",
               "A: removable=unknown\\n", "A: serial=0000:00:14.0\\n"});
  return text;
}

// A USB mass-storage device on a port of a root hub ("1-2": bus 1, port 2) with its SCSI disk.
// The stick's disk is flagged removable and its port is one a user reaches; a USB hard disk's
// disk is not flagged, and a port inside the case is "fixed".
struct Storage {
  std::string name;
  std::string serial;  // empty: the device has no serial attribute
  std::string disk = "sdb";
  const char* disk_removable = "1";
  const char* port = "removable";
};

std::string storage(const Storage& s) {
  const std::string device = std::string(kController) + "/usb" + s.name.substr(0, 1) + "/" + s.name;
  const std::string interface = device + "/" + s.name + ":1.0";
  // The SCSI host of each disk has a number of its own: sdb's is 1, sdc's 2.
  const std::string n = std::to_string(s.disk.back() - 'a');
  const std::string scsi = interface + "/host" + n + "/target" + n + ":0:0/" + n + ":0:0:0";
  std::vector<std::string> attributes = {"E: DEVTYPE=usb_device",
                                         "E: DRIVER=usb",
                                         "E: SUBSYSTEM=usb",
                                         "A: bDeviceClass=00\\n",
                                         "A: idVendor=0781\\n",
                                         "A: idProduct=5581\\n",
                                         "A: manufacturer=SanDisk\\n",
                                         "A: product=Ultra\\n",
                                         "A: speed=480\\n",
                                         std::string("A: removable=") + s.port + "\\n"};
  if (!s.serial.empty()) attributes.push_back("A: serial=" + s.serial + "\\n");
  return entry(scsi + "/block/" + s.disk, {"N: " + s.disk, "E: DEVTYPE=disk", "E: SUBSYSTEM=block",
                                           std::string("A: removable=") + s.disk_removable + "\\n",
                                           "A: size=60437492\\n", "A: ro=0\\n"}) +
         entry(scsi, {"E: DEVTYPE=scsi_device", "E: DRIVER=sd", "E: SUBSYSTEM=scsi",
                      "A: vendor=SanDisk \\n", "A: model=Ultra           \\n"}) +
         entry(interface, {"E: DEVTYPE=usb_interface", "E: DRIVER=usb-storage", "E: SUBSYSTEM=usb",
                           "A: bInterfaceClass=08\\n", "A: bInterfaceSubClass=06\\n",
                           "A: bInterfaceProtocol=50\\n"}) +
         entry(device, attributes);
}

// A USB keyboard on a port a user reaches, with a serial: a human interface device (class 03),
// no storage.
std::string keyboard() {
  const std::string device = std::string(kController) + "/usb1/1-3";
  return entry(device + "/1-3:1.0",
               {"E: DEVTYPE=usb_interface", "E: DRIVER=usbhid", "E: SUBSYSTEM=usb",
                "A: bInterfaceClass=03\\n", "A: bInterfaceSubClass=01\\n",
                "A: bInterfaceProtocol=01\\n"}) +
         entry(device, {"E: DEVTYPE=usb_device", "E: DRIVER=usb", "E: SUBSYSTEM=usb",
                        "A: bDeviceClass=00\\n", "A: idVendor=046d\\n", "A: idProduct=c31c\\n",
                        "A: removable=removable\\n", "A: serial=KBD0042\\n"});
}

// The machine's own SATA disk, fixed, on the AHCI controller.
std::string sata_disk() {
  const std::string scsi = "/devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0";
  return entry(scsi + "/block/sda", {"N: sda", "E: DEVTYPE=disk", "E: SUBSYSTEM=block",
                                     "A: removable=0\\n", "A: size=1000215216\\n"}) +
         entry(scsi, {"E: DEVTYPE=scsi_device", "E: DRIVER=sd", "E: SUBSYSTEM=scsi",
                      "A: vendor=ATA     \\n", "A: model=Samsung SSD 870 \\n"}) +
         entry("/devices/pci0000:00/0000:00:17.0",
               {"E: DRIVER=ahci", "E: SUBSYSTEM=pci", "A: class=0x010601\\n"});
}

// What `vondrel GetUSBSerial + GetLastErrorText` prints under umockdev-run with the described
// devices; `before` runs in the test bed first (its folder is $UMOCKDEV_DIR), `runner`, when
// given, starts the command (without some privileges, say), and `after` runs once it has ended,
// so that umockdev-run can remove a test bed whose permissions `before` took away. In the
// sanitizer builds the preload library is loaded ahead of the ASan runtime, which ASan refuses by
// default; the runtime still interposes everything the preload library leaves alone, so it is
// told not to.
std::string usb_serial_on(const std::string& devices, const std::string& before = "true",
                          const std::string& runner = "", const std::string& after = "true") {
  TempFolder folder;
  std::string record = folder / "machine.umockdev";
  vondrel::test::write_file(record, devices);
  return vondrel::test::run_shell(
             "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" "
             "umockdev-run " +
             (devices.empty() ? std::string() : "-d '" + record + "'") + " -- sh -c '" + before +
             " && { " + runner + " \"$0\" GetUSBSerial + GetLastErrorText; status=$?; " + after +
             "; exit $status; }' '" VONDREL_CLI "' 2>&1")
      .out;
}

TEST(UsbSerial, TheLastRemovableStorageDeviceInPortOrder) {
  const std::string machine = controller() + sata_disk();
  struct Case {
    const char* name;
    std::string devices;
    const char* serial;
  } cases[] = {
      {"one stick", storage({"1-2", "4C530001230517117483"}),
       "Serial Number: 4C530001230517117483\r"},
      // Listed the other way round and apart in text order: ports count as numbers.
      {"the later of two ports", storage({"1-10", "BBB", "sdc"}) + storage({"1-2", "AAA"}),
       "Serial Number: BBB\r"},
      {"the later bus", storage({"2-1", "CCC", "sdc"}) + storage({"1-4", "DDD"}),
       "Serial Number: CCC\r"},
      {"a later stick without a serial is passed over",
       storage({"1-2", "EEE"}) + storage({"1-4", "", "sdc"}), "Serial Number: EEE\r"},
      {"a stick without a serial", storage({"1-2", ""}), ""},
      {"a USB keyboard", keyboard(), ""},
      {"only the fixed SATA disk", "", ""},
      {"a USB hard disk on an outer port", storage({"1-2", "HDD9", "sdb", "0"}),
       "Serial Number: HDD9\r"},
      {"a USB hard disk inside the case", storage({"1-2", "HDD9", "sdb", "0", "fixed"}), ""},
      {"a card reader inside the case", storage({"1-2", "000000001206", "sdb", "1", "fixed"}),
       "Serial Number: 000000001206\r"},
  };
  // Each run prints the serial entry and then the reason, which is empty when nothing failed.
  for (const Case& c : cases)
    EXPECT_EQ(usb_serial_on(machine + c.devices), std::string(c.serial) + "\n\n") << c.name;
}

TEST(UsbSerial, SysfsThatCannotBeReadLeavesAReason) {
  // A /sys with no bus in it at all is no sysfs; one without a USB bus is a machine without USB.
  EXPECT_EQ(usb_serial_on("", "rmdir \"$UMOCKDEV_DIR/sys/bus\""),
            "\nGetUSBSerial: sysfs is not mounted on /sys\n");
  EXPECT_EQ(usb_serial_on(sata_disk()), "\n\n");
  // A caller kept out of the USB devices' folder. Permission bits bind root too once it lacks the
  // capabilities that override them; it stays root, so it still loads the library from a tree
  // that only root may enter.
  const std::string devices = "\"$UMOCKDEV_DIR/sys/bus/usb/devices\"";
  EXPECT_EQ(
      usb_serial_on(controller() + storage({"1-2", "AAA"}), "chmod 0 " + devices,
                    geteuid() == 0 ? "setpriv --bounding-set=-dac_override,-dac_read_search" : "",
                    "chmod 755 " + devices),
      "\nGetUSBSerial: the USB devices in sysfs could not be read: Permission denied\n");
}

}  // namespace
