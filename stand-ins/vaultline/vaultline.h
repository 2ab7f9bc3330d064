// SPDX-License-Identifier: MIT
/*
 * Status cache client interface: named groups of keyed values that the
 * camera's services publish. This is the interface of the camera's own
 * library; the stand-in in this folder implements it for development hosts.
 */
#ifndef VAULTLINE_H
#define VAULTLINE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One requested key: its value is delivered into size bytes at dest. */
typedef struct vl_item {
  const char *key;
  uint32_t size;
  void *dest;
  uint32_t reserved; /* 0 */
} vl_item;

/*
 * Delivers the requested keys of group. items is an array of pointers ended
 * by a null pointer; flags is 0. A 32-bit value fills its 4 bytes in native
 * representation; a text is zero-terminated within size bytes. A key that
 * is missing or whose type does not fit is not delivered and its dest is
 * left as it was. Returns the number of keys delivered.
 */
int vl_get_group(const char *group, vl_item **items, int flags);

#ifdef __cplusplus
}
#endif

#endif /* VAULTLINE_H */
