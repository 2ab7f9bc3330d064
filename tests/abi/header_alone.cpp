// SPDX-License-Identifier: MIT
// The public header on its own, as a C++ program sees it.
#include <quillmark.h>

int quillmark_header_alone_cpp();
int quillmark_header_alone_cpp() { return static_cast<int>(sizeof(quillmark_ctx)); }
