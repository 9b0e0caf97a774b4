// SPDX-License-Identifier: MIT
#include "abi/call.h"
#include "system/system_queries.h"
#include "vondrel.h"

using namespace vondrel;

// Exposes system facts to C callers by handing a function from the system namespace to an abi
// wrapper, chosen by result type: abi::value_call for the integer count, abi::text_call for text.
VONDREL_API const char* GetComputerName(void) { return abi::text_call(system::computer_name); }
VONDREL_API const char* GetUserName(void) { return abi::text_call(system::user_name); }
VONDREL_API int32_t GetCpuCount(void) { return abi::value_call(system::cpu_count); }
// The selector is passed on unchecked, so its accepted values are decided in system::memory.
VONDREL_API const char* GetMemory(int32_t which) { return abi::text_call(system::memory, which); }
VONDREL_API const char* GetOsVersion(void) { return abi::text_call(system::os_version); }
VONDREL_API const char* GetOSBuild(void) { return abi::text_call(system::os_build); }
VONDREL_API const char* DefaultLanguage(void) { return abi::text_call(system::default_language); }
VONDREL_API const char* ListPrinters(void) { return abi::text_call(system::list_printers); }

// Defined ahead of the include so that the included text can expand it.
#define VONDREL_SECOND_NAMES_OF_system ~, VONDREL_SECOND_NAME
#include "abi/second_names.inc"
