#pragma once

#include <cstdio>

namespace qm {

// Opens path with fopen(3) mode and takes an exclusive lockf(3) lock on the
// whole file, waiting for it. A lock that cannot be taken is logged and the
// stream is used without it. With world_writable the file's mode becomes
// 0666. Null when fopen failed, with errno as fopen left it.
std::FILE* open_locked_stream(const char* path, const char* mode, bool world_writable);

// Takes the lock on a stream that is already open, as open_locked_stream
// does; path is for the message only.
void lock_stream(std::FILE* stream, const char* path);

// Flushes, releases the lock and closes. Null is ignored.
void close_locked_stream(std::FILE* stream);

}  // namespace qm
