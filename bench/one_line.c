/* SPDX-License-Identifier: MIT */
/* What the whole-process benchmark (bench/whole_process) holds the tools
   against: a dynamically linked C program that prints one line. */
#include <stdio.h>

int main(void) {
  puts("one line");
  return 0;
}
