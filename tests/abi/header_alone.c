// SPDX-License-Identifier: MIT
/* The public header on its own, as a C11 program sees it. */
#include <quillmark.h>

int quillmark_header_alone_c(void);
int quillmark_header_alone_c(void) { return (int)sizeof(quillmark_ctx); }
