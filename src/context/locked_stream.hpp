#pragma once

namespace qm {

// Opens path with open(2) flags (O_CLOEXEC is added; a file that O_CREAT
// makes gets mode 0666 less the umask) and takes an exclusive lockf(3) lock
// on the whole file, waiting for it. A lock that cannot be taken is logged
// and the file is used without it. With world_writable the file's mode
// becomes 0666. Returns the descriptor, or -1 when open failed, with errno
// as open left it.
int open_locked_stream(const char* path, int flags, bool world_writable);

// Takes the lock on a descriptor that is already open, as
// open_locked_stream does; path is for the message only.
void lock_stream(int fd, const char* path);

// Releases the lock and closes; -1 is ignored. lockf releases from the
// descriptor's offset to the end, so the file must have been read and
// written with pread and pwrite, which leave the offset at its start: the
// whole file is released.
void close_locked_stream(int fd);

}  // namespace qm
