// SPDX-License-Identifier: MIT
// errno-style values, beyond the system's own, that the file services give for refusals of
// their own. base::error_text knows their texts.
#pragma once

namespace vondrel::platform {

// An entry that is not a regular file where one is needed: a pipe, a device, a socket.
inline constexpr int kNotRegularFile = 0x10000;

// A symbolic link in a sticky folder that others may write (such as /tmp), made by neither the
// caller nor the folder's owner: the kernel's fs.protected_symlinks rule, which the file
// services apply where they follow a link themselves.
inline constexpr int kUntrustedLink = 0x10001;

// A regular file in such a folder that belongs neither to the caller nor to the folder's owner,
// opened for writing: the kernel's fs.protected_regular rule. Another user could have made it
// there beforehand to be handed what a privileged writer puts in it.
inline constexpr int kForeignFile = 0x10002;

}  // namespace vondrel::platform
