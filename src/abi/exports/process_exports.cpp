// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "process/process_commands.h"
#include "vondrel.h"

using namespace vondrel;

// Gives process control C entry points that hold no logic: integer results go through
// abi::value_call, text results through abi::text_call.
VONDREL_API int32_t RunApplication(const char* path) {
  return abi::value_call(process::run_application, path);
}
VONDREL_API const char* GetPID(const char* name) { return abi::text_call(process::get_pid, name); }
VONDREL_API int32_t KillProcess(const char* name) {
  return abi::value_call(process::kill_process, name);
}
VONDREL_API const char* GetUSBSerial(void) { return abi::text_call(process::get_usb_serial); }

// Must precede the include, whose text can use this definition only if it is already in force.
#define VONDREL_SECOND_NAMES_OF_process ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
