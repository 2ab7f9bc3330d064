// SPDX-License-Identifier: MIT
/*
 * libquillmark: names for the images of camera events.
 *
 * A name template mixes literal text with two families of codes:
 *   %X  strftime(3) conversions of the capture time, plus %f (hundredths);
 *   #X  values of the event and of the camera (see the README's code table).
 *
 * A caller makes one naming context per run, expands templates with it as
 * often as it needs, calls quillmark_nextstring() once per image and ends
 * with quillmark_exit(), which stores the event's sequence number.
 *
 * Every function is safe to call with the failures described here; none of
 * them ends the calling process. Messages go to syslog(3) with a priority
 * only: the library never opens or configures the log itself.
 *
 * Threads and process-wide state. A context belongs to one thread at a
 * time: use one context per thread, or guard a shared one with a lock of
 * the caller's own around every call that takes it. Beyond its contexts
 * the library touches process-wide state in these places only:
 *   - the global `ignored` (see below), written by the expansions;
 *   - the environment, read by quillmark_init(), by the constructors
 *     (QUILLMARK_MAXSEQ), by the status cache (VAULTLINE_DIR on a host) and
 *     by the C library's tzset(3) when an expansion converts the time;
 *   - syslog(3), which the C library serialises;
 *   - #U and #D: the fan status text is kept in one process-wide buffer,
 *     and one process-wide flag keeps #D from nesting. Expansions that use
 *     #U or #D in several threads at once must be serialised by the caller.
 * The library starts no thread and holds no global lock; the sequence files
 * are locked with lockf(3) between processes while a constructor reads and
 * quillmark_exit() writes them.
 */
#ifndef QUILLMARK_H
#define QUILLMARK_H

/* The release of this header and of the library it belongs to. The
 * library's SONAME, libquillmark.so.1, follows the major number. */
#define QUILLMARK_VERSION_MAJOR 1
#define QUILLMARK_VERSION_MINOR 0
#define QUILLMARK_VERSION_PATCH 0
#define QUILLMARK_VERSION_STRING "1.0.0"

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#define QUILLMARK_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

/*
 * The naming context. Fields are in ABI order; callers may read them and
 * set file_name, ptz_preset and the value_* fields directly. Texts are
 * zero-terminated; NULL means absent. All texts except file_name are heap
 * blocks owned by the context and released by quillmark_free(): a caller
 * that stores its own text into such a field hands over a malloc'ed block.
 */
typedef struct quillmark_ctx {
  char *file_name;          /* borrowed: the name given to the last quillmark() call */
  char *ip_address;         /* cache of #i, filled on first use */
  char *mac_address;        /* cache of #M and #m, filled on first use */
  char *host_name;          /* cache of #n, filled on first use */
  char *seq_file_path;      /* file that quillmark_exit() writes; NULL: not stored */
  void *spare;              /* reserved; never touched by the library */
  char *event_name;         /* #e */
  char *event_description;  /* cache of #E, filled on first use */
  char *trigger;            /* #t, and the source of #E */
  char *motion_window_name; /* #w */
  char *ptz_preset;         /* used by #E for preset triggers */
  char *user_string;        /* #u */
  char *start_timestamp;    /* #N */
  uint32_t sequence_number; /* #s, #S; 1 in a new context */
  uint32_t max_sequence_number; /* numbering wraps to 1 above it; 0: no limit */
  uint32_t video_source;    /* #v, #V; channel of the PTZ and dynamic text groups */
  uint32_t value_c;         /* #c, set by the caller */
  uint32_t value_F;         /* #F, set by the caller */
  double value_r;           /* #r, #R, set by the caller */
  uint32_t value_b;         /* #b, #B, set by the caller */
  uint8_t seq_file_keyed;   /* 1: the file holds "NUMBER=%u"; 0: a bare number */
} quillmark_ctx;

/*
 * Constructors. Argument texts are copied. video_source is a decimal text
 * read with strtoul(3); NULL leaves it 0.
 *
 * quillmark_new(): NULL when event_name is NULL or memory runs out. The
 * context has no sequence file: sequence_number 1, no maximum.
 */
QUILLMARK_API quillmark_ctx *quillmark_new(const char *event_name, const char *video_source,
                                           const char *trigger, const char *motion_window_name);

/*
 * quillmark_init_event_name(): as quillmark_new(), plus user_string and
 * start_timestamp. With an event_id the maximum is read from the variable
 * QUILLMARK_MAXSEQ or from the event's maximum file, and the current number
 * from the event's sequence file ("NUMBER=%u"; a missing file gives 1).
 * NULL, with a LOG_WARNING message, when event_name is NULL or the sequence
 * file exists but cannot be used. An event_id that holds "/" or is "." or
 * ".." names no file and is refused the same way.
 */
QUILLMARK_API quillmark_ctx *quillmark_init_event_name(const char *event_name,
                                                       const char *event_id,
                                                       const char *video_source,
                                                       const char *trigger,
                                                       const char *motion_window_name,
                                                       const char *user_string,
                                                       const char *start_timestamp);

/*
 * quillmark_init(): from the environment. When QUILLMARK_EVENTNAME is set
 * (even empty) the QUILLMARK_* variables are passed to
 * quillmark_init_event_name(); otherwise the legacy variables EVENTNAME,
 * SEQNUM_FILE, MAXSEQ, IMAGE, TRIGGER, MOTIONWINDOW and PTZPRESET are used.
 */
QUILLMARK_API quillmark_ctx *quillmark_init(void);

/* Releases the context and its texts without storing anything. NULL is ignored. */
QUILLMARK_API void quillmark_free(quillmark_ctx *ctx);

/*
 * Sequence numbers. These change the context only; quillmark_exit() stores
 * the number (when the context has a sequence file) and frees the context.
 * A NULL context is ignored; quillmark_get_sequence_number() then gives 0.
 */
QUILLMARK_API void quillmark_set_max_sequence_number(quillmark_ctx *ctx, uint32_t max);
/* A number above a nonzero maximum becomes 1. */
QUILLMARK_API void quillmark_set_sequence_number(quillmark_ctx *ctx, uint32_t number);
QUILLMARK_API uint32_t quillmark_get_sequence_number(const quillmark_ctx *ctx);
/* Advances by one; above a nonzero maximum numbering starts again at 1. */
QUILLMARK_API void quillmark_nextstring(quillmark_ctx *ctx);
QUILLMARK_API void quillmark_exit(quillmark_ctx *ctx);

/*
 * Expansion. The result is the length of the text left in dst, or 0 for
 * every failure and for an empty text:
 *   - dst NULL, size 0 (nothing written) or size 1 (empty text);
 *   - the text does not fit: dst holds the text up to the piece that did
 *     not fit, with its % codes unconverted;
 *   - the converted text does not fit: dst holds the unconverted text.
 * The scan keeps at most size - 2 characters before the final strftime(3)
 * pass. tv is the capture time; without it % codes are left as written.
 * passthrough, when given, is a set of characters c for which "#c" is
 * copied unchanged. A NULL format expands like an empty template.
 */
QUILLMARK_API int formatstring_full(char *dst, size_t size, const char *format,
                                    quillmark_ctx *ctx, const struct timeval *tv,
                                    const char *passthrough);
QUILLMARK_API int formatstring(char *dst, size_t size, const char *format, quillmark_ctx *ctx,
                               const struct timeval *tv);

/*
 * Names an image: stores name in ctx->file_name (for #f; the caller keeps
 * the text alive) and takes the capture time from the start of the name's
 * last path component, "SECONDS:MICROSECONDS"; what cannot be read is 0.
 */
QUILLMARK_API int quillmark(char *dst, size_t size, const char *format, quillmark_ctx *ctx,
                            const char *name);

/*
 * Receives results the library computes and does not use; nothing reads it.
 * It is exported under this name for compatibility with the camera's
 * existing programs. A program must not define a global named `ignored` of
 * its own: the dynamic linker would bind the library's writes to it, and the
 * program's value would be overwritten by every expansion.
 */
QUILLMARK_API extern int ignored;

/*
 * Image sensor readings and optics, as the sensor data driver delivers
 * them (32-bit words in the camera's byte order).
 */
typedef struct sensor_data_record { /* the driver's record "sensor_data" */
  int32_t value_g;                  /* #gv, a whole number */
  int32_t value_G;                  /* #Gv, a whole number */
  int32_t value_a;                  /* #av, in tenths */
  int32_t value_h;                  /* #hv, in millionths, shown as 1/x */
} sensor_data_record;

typedef struct sensor_data_limits_record { /* "sensor_data_limits", units as above */
  int32_t low_g, high_g;                   /* #gl #gh */
  int32_t low_G, high_G;                   /* #Gl #Gh */
  int32_t low_a, high_a;                   /* #al #ah */
  int32_t low_h, high_h;                   /* #hl #hh */
} sensor_data_limits_record;

typedef struct optics_record { /* "optics"; the driver owns all but optics_value */
  uint8_t driver_head[12];
  float optics_value; /* #lv */
  uint8_t driver_tail[4];
} optics_record;

/*
 * Formats one sensor reading or limit into dst (at most size - 1
 * characters, cut when longer) and returns the number of characters kept.
 * index 0 to 3 picks a, g, G or h; selector 'v' the reading, 'l' its lower
 * and 'h' its upper limit: a as "%.1f" of tenths, g and G as "%d", h as
 * "1/%.1f" of millionths (0 gives 1/inf), computed in single precision.
 *
 * Both records are read from the device first, whatever index and
 * selector: a record whose flag is 0 is read into its area and the flag
 * set to 1 on success; a record whose flag is already 1 is taken from its
 * area. Flags must point at valid bytes; a NULL area is never read.
 *
 * Shows nothing (result 0, and dst[0] = 0 when size is at least 1) when
 * either record is not available or index or selector is another value.
 */
QUILLMARK_API int format_camera_info(char *dst, size_t size, uint8_t *data_read,
                                     sensor_data_record *data_area, uint8_t *limits_read,
                                     sensor_data_limits_record *limits_area, int index,
                                     char selector);

/*
 * As format_camera_info() for optics: selector 'v' shows the optics value
 * ("%.1f", read through optics_read and optics_area), 'n' the lens name
 * from the status cache (asked for on every call). Anything else, or a
 * value that is not available, shows nothing.
 */
QUILLMARK_API int format_optic_info(char *dst, size_t size, uint8_t *optics_read,
                                    optics_record *optics_area, char selector);

/*
 * Presence tests: 1 when this camera can deliver the value, else 0. The
 * first three look for the driver's sysfs attributes ("sensor_data" and
 * "sensor_data_limits"; "sensor_data_limits"; "optics"), the last asks the
 * status cache for the lens name.
 */
QUILLMARK_API int quillmark_sensor_data_exist(void);
QUILLMARK_API int quillmark_sensor_data_limits_exist(void);
QUILLMARK_API int quillmark_sensor_optics_exist(void);
QUILLMARK_API int quillmark_sensor_optics_lens_name_exist(void);

/*
 * The catalogue of template codes, for a user interface that offers them.
 * text is the code as written in a template ("%d", "#TC", "##");
 * takes_number 1 means it is followed by a decimal number counting from 1
 * (#U1, #TC2); group (0 to 14) is the group to show it in.
 */
typedef struct quillmark_modifier {
  uint8_t listed; /* 1 offered; 0 withheld, and in a list the end */
  const char *text;
  int32_t takes_number;
  int32_t group;
} quillmark_modifier;

/* Every code, 90 rows and no end row; rows 86 to 89 are withheld. */
QUILLMARK_API extern const quillmark_modifier quillmark_modifiers[90];

/*
 * A new list of the offered codes that this camera can serve now (rows
 * whose sensor data, limits, optics, lens name or first fan is missing are
 * left out), in table order and ended by a row whose listed is 0. NULL when
 * memory runs out. The caller owns it and releases it with
 * quillmark_release_modifiers(); the texts belong to the library.
 */
QUILLMARK_API quillmark_modifier *quillmark_get_modifiers(void);

/* Releases a list of quillmark_get_modifiers(). NULL is ignored. */
QUILLMARK_API void quillmark_release_modifiers(quillmark_modifier *list);

#ifdef __cplusplus
}
#endif

#endif /* QUILLMARK_H */
