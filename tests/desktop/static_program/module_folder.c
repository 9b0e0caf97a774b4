// SPDX-License-Identifier: MIT
/* The static library's module folder, set by the program itself: the build tree's, where the
 * built modules and their owner programs lie, as they would in an installation's. */
const char vondrel_installed_module_folder[] = MODULE_FOLDER;
