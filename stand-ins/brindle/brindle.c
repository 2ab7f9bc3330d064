// SPDX-License-Identifier: MIT
/*
 * Stand-in for the camera's configuration file parser. It reads files of
 * this form, one line at a time:
 *
 *   # a comment            lines starting with # or ; and blank lines
 *   [GROUP]                starts a group
 *   name = value           an entry of the current group
 *   name = "  value "      quotes keep blanks, # and ;
 *
 * Blanks (spaces, tabs, a carriage return) around "=" and at both ends of a
 * line are dropped. In a value without quotes, # or ; starts a comment.
 * Entries before the first group have the empty group "". Any other line,
 * and a line that is not well formed, is skipped.
 */
#define _POSIX_C_SOURCE 200809L

#include "brindle.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define BRINDLE_API __attribute__((visibility("default")))

/* The one open file and what the entry last delivered points into. */
static FILE* file;
static char* line;
static size_t line_size;
static char* group;
static brindle_entry entry;

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

static char* skip_blanks(char* p) {
  while (is_blank(*p)) ++p;
  return p;
}

/* Cuts the blanks at the end of the text that starts at begin and ends at end. */
static void cut_trailing_blanks(char* begin, char* end) {
  while (end > begin && is_blank(end[-1])) --end;
  *end = '\0';
}

static int starts_comment(char c) { return c == '#' || c == ';'; }

/* "[GROUP]": makes GROUP the current group. Returns 0 when malformed. */
static int take_group(char* text) {
  const size_t len = strlen(text);
  if (len < 2 || text[len - 1] != ']') return 0;
  char* name = skip_blanks(text + 1);
  cut_trailing_blanks(name, text + len - 1);
  if (*name == '\0') return 0;
  char* copy = strdup(name);
  if (copy == NULL) return 0;
  free(group);
  group = copy;
  return 1;
}

/* The value after "=": quoted, or up to a comment. NULL when malformed. */
static char* take_value(char* text) {
  text = skip_blanks(text);
  if (*text != '"') {
    char* end = text + strcspn(text, "#;");
    cut_trailing_blanks(text, end);
    return text;
  }
  char* value = text + 1;
  char* close = strchr(value, '"');
  if (close == NULL) return NULL;
  *close = '\0';
  char* rest = skip_blanks(close + 1);
  if (*rest != '\0' && !starts_comment(*rest)) return NULL;
  return value;
}

/* "name = value": fills the entry. Returns 0 when malformed. */
static int take_entry(char* text) {
  char* equals = strchr(text, '=');
  if (equals == NULL) return 0;
  cut_trailing_blanks(text, equals);
  if (*text == '\0') return 0;
  char* value = take_value(equals + 1);
  if (value == NULL) return 0;
  entry.group = group != NULL ? group : "";
  entry.name = text;
  entry.value = value;
  return 1;
}

static void release(void) {
  if (file != NULL) fclose(file);
  file = NULL;
  free(line);
  line = NULL;
  line_size = 0;
  free(group);
  group = NULL;
}

BRINDLE_API int brindle_opencfg(const char* path) {
  release();
  if (path == NULL) return 0;
  file = fopen(path, "r");
  return file != NULL;
}

BRINDLE_API brindle_entry* brindle_getcfg(void) {
  if (file == NULL) return NULL;
  ssize_t len;
  while ((len = getline(&line, &line_size, file)) >= 0) {
    char* text = skip_blanks(line);
    cut_trailing_blanks(text, line + strcspn(line, "\n"));
    if (*text == '\0' || starts_comment(*text)) continue;
    if (*text == '[') {
      take_group(text);
      continue;
    }
    if (take_entry(text)) return &entry;
  }
  return NULL;
}

BRINDLE_API int brindle_closecfg(void) {
  const int was_open = file != NULL;
  release();
  return was_open ? 0 : -1;
}
