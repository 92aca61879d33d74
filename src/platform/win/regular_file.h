// SPDX-License-Identifier: GPL-3.0-or-later
// Files that must be plain files: the settings files and the simulator's trace.
//
// A FIFO, a device, a directory or a socket under such a name is refused before anything is
// read from it or written to it: a FIFO would hang the program in its open or its read,
// /dev/zero would read until memory runs out, /dev/full would swallow every write. The open
// itself never waits (a FIFO is looked at without blocking and refused at once).
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace win {

// open(2) of `path` with `flags` (O_RDONLY, O_RDWR, O_WRONLY | O_APPEND | O_CREAT, ...) and,
// when it creates the file, `mode`. A name that exists and is not a regular file is refused
// without being opened where it can be told beforehand, and after the open otherwise: -EISDIR
// for a directory, -EINVAL for anything else. The descriptor is blocking again once it is
// known to be a regular file, and closes on exec. Returns the descriptor, or -errno.
int OpenRegularFile(const std::string& path, int flags, mode_t mode = 0666);

// The same for a stream that appends to `path`, creating it as needed: nullptr (with errno
// set) when it cannot be opened or is no regular file.
std::FILE* OpenRegularFileForAppend(const std::string& path);

// A write past the process's file size limit (RLIMIT_FSIZE) would end the process with SIGXFSZ
// unless the signal is ignored; ignored, the write fails with EFBIG as a full disk fails with
// ENOSPC, and the writer reports a failed write. Called before writing a file; a handler that
// someone installed for the signal is left in place.
void IgnoreFileSizeSignal();

}  // namespace win
