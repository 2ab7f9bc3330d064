// SPDX-License-Identifier: MIT
#pragma once

#include <sys/types.h>

#include "platform/files.hpp"

namespace qm {

// Opens path with open(2) flags, adding O_CLOEXEC and O_NONBLOCK (so that a
// FIFO or a device never blocks the open), and keeps it only when it is a
// regular file: anything else is closed again and reported as failed with
// error ENXIO. A file that O_CREAT makes gets mode (less the umask); one
// that O_CREAT | O_EXCL makes is a new regular file and is not checked.
files::result open_regular_file(const char* path, int flags, mode_t mode = 0666);

// Opens a regular file as open_regular_file does and takes an exclusive
// lockf(3) lock on the whole file, waiting for it. A lock that cannot be
// taken is logged and the file is used without it. With world_writable the
// file's mode becomes 0666. Hands back the descriptor, or the open's error.
files::result open_locked_stream(const char* path, int flags, bool world_writable);

// Takes the lock on a descriptor that is already open, as
// open_locked_stream does; path is for the message only.
void lock_stream(int fd, const char* path);

// Releases the lock and closes; -1 is ignored. lockf releases from the
// descriptor's offset to the end, so the file must have been read and
// written with pread and pwrite, which leave the offset at its start: the
// whole file is released.
void close_locked_stream(int fd);

// For a file that may be read but not written: opens it read-only and takes
// a shared lock on the whole file (fcntl F_RDLCK), which waits while a
// writer holds its lockf lock. Released and closed by close_shared_stream.
files::result open_shared_stream(const char* path);
void close_shared_stream(int fd);

}  // namespace qm
