// SPDX-License-Identifier: MIT
#include <quillmark.h>

// Results the library computes and does not use (lengths of formatted texts,
// the count of a legacy sequence read) land here; nothing reads it.
QUILLMARK_API int ignored = 0;
