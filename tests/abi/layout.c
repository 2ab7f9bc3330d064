// SPDX-License-Identifier: MIT
/*
 * The camera's layout of the records that cross the library's boundary.
 * Programs built against the public header read and write these fields
 * directly, and the status cache library fills vl_item arrays that the
 * library lays out, so an offset or a size that moves breaks the camera's
 * ABI. Compiled in the camera build only; it fails to compile there when a
 * field is reordered, retyped or padded differently.
 */
#include <stddef.h>

#include "quillmark.h"
#include "vaultline.h"

#if !(defined(__mips__) && defined(__MIPSEL__) && defined(_ABIO32) && _MIPS_SIM == _ABIO32)
#error "these are the offsets of the camera's ABI: 32-bit little-endian MIPS (o32)"
#endif

/* FIELD(record, field, offset, width): where a field lies and how wide it is. */
#define FIELD(record, field, offset, width)                                                    \
  _Static_assert(offsetof(record, field) == (offset), #record "." #field " lies at " #offset); \
  _Static_assert(sizeof(((record*)0)->field) == (width), #record "." #field " is " #width " wide")
#define SIZE(record, size) _Static_assert(sizeof(record) == (size), "sizeof " #record " is " #size)

/* quillmark_ctx: thirteen pointers, then the numbers. */
FIELD(quillmark_ctx, file_name, 0, 4);
FIELD(quillmark_ctx, ip_address, 4, 4);
FIELD(quillmark_ctx, mac_address, 8, 4);
FIELD(quillmark_ctx, host_name, 12, 4);
FIELD(quillmark_ctx, seq_file_path, 16, 4);
FIELD(quillmark_ctx, spare, 20, 4);
FIELD(quillmark_ctx, event_name, 24, 4);
FIELD(quillmark_ctx, event_description, 28, 4);
FIELD(quillmark_ctx, trigger, 32, 4);
FIELD(quillmark_ctx, motion_window_name, 36, 4);
FIELD(quillmark_ctx, ptz_preset, 40, 4);
FIELD(quillmark_ctx, user_string, 44, 4);
FIELD(quillmark_ctx, start_timestamp, 48, 4);
FIELD(quillmark_ctx, sequence_number, 52, 4);
FIELD(quillmark_ctx, max_sequence_number, 56, 4);
FIELD(quillmark_ctx, video_source, 60, 4);
FIELD(quillmark_ctx, value_c, 64, 4);
FIELD(quillmark_ctx, value_F, 68, 4);
FIELD(quillmark_ctx, value_r, 72, 8);
FIELD(quillmark_ctx, value_b, 80, 4);
FIELD(quillmark_ctx, seq_file_keyed, 84, 1);
SIZE(quillmark_ctx, 88);

/* vl_item: one requested key of a status cache query. */
FIELD(vl_item, key, 0, 4);
FIELD(vl_item, size, 4, 4);
FIELD(vl_item, dest, 8, 4);
FIELD(vl_item, reserved, 12, 4);
SIZE(vl_item, 16);

/* The capture time that callers pass: the camera's time_t is 32 bits wide,
 * so a build with 64-bit time would change every expander's interface. */
FIELD(struct timeval, tv_sec, 0, 4);
FIELD(struct timeval, tv_usec, 4, 4);
SIZE(struct timeval, 8);

/* quillmark_modifier: one row of the catalogue. */
FIELD(quillmark_modifier, listed, 0, 1);
FIELD(quillmark_modifier, text, 4, 4);
FIELD(quillmark_modifier, takes_number, 8, 4);
FIELD(quillmark_modifier, group, 12, 4);
SIZE(quillmark_modifier, 16);

/* The sensor data driver's records, which callers of format_camera_info and
 * format_optic_info lay out for the driver to fill. */
FIELD(sensor_data_record, value_g, 0, 4);
FIELD(sensor_data_record, value_G, 4, 4);
FIELD(sensor_data_record, value_a, 8, 4);
FIELD(sensor_data_record, value_h, 12, 4);
SIZE(sensor_data_record, 16);
FIELD(sensor_data_limits_record, low_g, 0, 4);
FIELD(sensor_data_limits_record, high_g, 4, 4);
FIELD(sensor_data_limits_record, low_G, 8, 4);
FIELD(sensor_data_limits_record, high_G, 12, 4);
FIELD(sensor_data_limits_record, low_a, 16, 4);
FIELD(sensor_data_limits_record, high_a, 20, 4);
FIELD(sensor_data_limits_record, low_h, 24, 4);
FIELD(sensor_data_limits_record, high_h, 28, 4);
SIZE(sensor_data_limits_record, 32);
FIELD(optics_record, optics_value, 12, 4);
SIZE(optics_record, 20);

/* The sensor device's requests are the library's own (C++) types; their
 * layout and request numbers are asserted with them, in
 * src/platform/meterbank.hpp. */
