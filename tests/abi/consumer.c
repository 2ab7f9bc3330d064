/* SPDX-License-Identifier: MIT */
/*
 * A program of the camera built against libquillmark: it calls functions
 * and reads both exported data objects, so that every kind of reference a
 * caller makes is bound when it runs against another build of the library.
 */
#include <quillmark.h>
#include <stdio.h>

int main(void) {
  quillmark_ctx* ctx = quillmark_new("Front", "1", NULL, NULL);
  if (ctx == NULL) return 1;
  quillmark_nextstring(ctx);
  const struct timeval tv = {1234567890, 250000};
  char name[64];
  const int length = formatstring(name, sizeof name, "#e_%Y%m%d_%H%M%S_%f_#s_#v.jpg", ctx, &tv);
  quillmark_free(ctx);
  if (length <= 0) return 1;
  printf("%s %s %d\n", name, quillmark_modifiers[0].text, ignored >= 0);
  return 0;
}
