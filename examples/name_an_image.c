/* SPDX-License-Identifier: MIT */
/*
 * name_an_image: a camera action program in miniature. It takes its naming
 * context from the environment, as an action program started for an event
 * does, names three images and stores the event's sequence number.
 *
 *   cc name_an_image.c $(pkg-config --cflags --libs quillmark) -o name_an_image
 *   QUILLMARK_EVENTNAME=Front QUILLMARK_VIDEOSOURCE=1 ./name_an_image
 *
 * With QUILLMARK_EVENTID set as well, the numbering goes on across runs in
 * the event's sequence file. An optional argument replaces the template.
 */
#include <quillmark.h>
#include <stdio.h>

int main(int argc, char** argv) {
  const char* format = argc > 1 ? argv[1] : "#e_%Y%m%d_%H%M%S_%f_#s.jpg";
  /* Images as the camera stores them: the capture time leads the name. */
  static const char* const images[] = {
      "/var/cache/1234567890:250000.jpg",
      "/var/cache/1234567890:500000.jpg",
      "/var/cache/1234567891:0.jpg",
  };

  quillmark_ctx* ctx = quillmark_init();
  if (ctx == NULL) {
    fputs("name_an_image: no naming context (is QUILLMARK_EVENTNAME set?)\n", stderr);
    return 1;
  }
  int status = 0;
  for (size_t i = 0; i < sizeof images / sizeof images[0]; i++) {
    char name[256];
    if (quillmark(name, sizeof name, format, ctx, images[i]) > 0) {
      puts(name);
    } else {
      fprintf(stderr, "name_an_image: no name for %s\n", images[i]);
      status = 1;
    }
    quillmark_nextstring(ctx);
  }
  quillmark_exit(ctx); /* stores the number of the next image, if the event has a file */
  return status;
}
