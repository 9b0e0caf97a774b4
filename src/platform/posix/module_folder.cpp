// SPDX-License-Identifier: MIT
// The module folder of the installation, alone in its file: a program that links the static
// library and defines the name itself keeps this file out of its link.
#include "platform/module.h"

extern "C" const char vondrel_installed_module_folder[] = VONDREL_INSTALLED_MODULE_FOLDER;
