// SPDX-License-Identifier: MIT
/*
 * Configuration file parser interface: reads a file of named groups of
 * "name = value" entries, one entry at a time. This is the interface of the
 * camera's own library; the stand-in in this folder implements it for
 * development hosts.
 *
 * The parser holds one open file at a time; brindle_getcfg() and
 * brindle_closecfg() work on it.
 */
#ifndef BRINDLE_H
#define BRINDLE_H

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the file: the group it stands in, its name and its value. */
typedef struct brindle_entry {
  const char* group;
  const char* name;
  const char* value;
} brindle_entry;

/*
 * Opens the file at path for reading, closing any file still open.
 * Returns nonzero when the file has been opened, 0 otherwise.
 */
int brindle_opencfg(const char* path);

/*
 * The next entry of the open file, or NULL when none is left or no file is
 * open. Every entry carries all three texts; they stay valid until the next
 * call to the parser, so a caller that keeps them keeps copies.
 */
brindle_entry* brindle_getcfg(void);

/* Ends the reading. Returns 0, or -1 when no file was open. */
int brindle_closecfg(void);

#ifdef __cplusplus
}
#endif

#endif /* BRINDLE_H */
