/*
 * A camera action program in miniature, built against an installed
 * libquillmark: it names one image, setting a field of the public record
 * directly as callers do.
 */
#include <quillmark.h>
#include <stdio.h>

int main(void) {
  quillmark_ctx* ctx = quillmark_new("Front", "1", NULL, NULL);
  if (ctx == NULL) return 1;
  ctx->value_c = 123;
  quillmark_nextstring(ctx);

  char name[64];
  int length = quillmark(name, sizeof name, "#e_%Y%m%d_%H%M%S_%f_#s_#v_#c.jpg", ctx,
                         "/var/cache/1234567890:250000.jpg");
  quillmark_free(ctx);
  if (length <= 0) return 1;
  puts(name);
  return 0;
}
