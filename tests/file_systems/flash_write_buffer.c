// SPDX-License-Identifier: MIT
// Gives the box's phram flash the write-buffer size of a NOR flash, so that
// UBI attaches to it (the power-cut lab's UBIFS, tools/camera-vm/power-cuts).
// phram reports none, and UBI refuses a flash whose largest write at once is
// 0 bytes; a CFI NOR chip with a write buffer, and mtdram, report 64. phram
// writes at once whatever it is given, in order, so any size holds for it.
// The box's kernel has no call that sets the size: it is a field of the
// device's struct mtd_info, which this finds in the box's memory through
// /dev/mem (its first fields as /sys/class/mtd/mtdN gives them, and phram's
// erase function among those after them) and writes once.
//   flash_write_buffer MTD_NUMBER
#include <fcntl.h>
#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

// The struct lies in a kmalloc object of at least 256 bytes (it holds a
// struct device), which the kernel aligns to its power-of-two size.
enum { write_buffer = 64, object_alignment = 256, pointers_after = 128 };

// The start of struct mtd_info on the 32-bit little-endian MIPS kernel: type
// (then 3 bytes of padding), flags, size, erasesize, writesize, writebufsize,
// and oobsize, 0 on phram, in the padding at the end.
struct mtd_head {
  uint32_t type;
  uint32_t flags;
  uint64_t size;
  uint32_t erase_size;
  uint32_t write_size;
  uint32_t write_buffer_size;
};

static int read_attribute(int mtd, const char* name, char* text, size_t size) {
  char path[96];
  snprintf(path, sizeof path, "/sys/class/mtd/mtd%d/%s", mtd, name);
  FILE* f = fopen(path, "r");
  if (f == NULL) return -1;
  const int ok = fgets(text, (int)size, f) != NULL;
  fclose(f);
  text[strcspn(text, "\n")] = '\0';
  return ok ? 0 : -1;
}

static int read_number(int mtd, const char* name, uint64_t* value) {
  char text[64];
  if (read_attribute(mtd, name, text, sizeof text) != 0) return -1;
  *value = strtoull(text, NULL, 0);
  return 0;
}

// The address of phram's erase function, as /proc/kallsyms gives it.
static uint32_t erase_function(void) {
  FILE* f = fopen("/proc/kallsyms", "r");
  if (f == NULL) return 0;
  char line[256];
  uint32_t address = 0;
  while (address == 0 && fgets(line, sizeof line, f) != NULL) {
    char name[128];
    unsigned long value = 0;
    if (strstr(line, " phram_erase") != NULL && sscanf(line, "%lx %*s %127s", &value, name) == 2 &&
        strcmp(name, "phram_erase") == 0)
      address = (uint32_t)value;
  }
  fclose(f);
  return address;
}

static int points_to(const unsigned char* words, uint32_t function) {
  for (int i = 0; i < pointers_after; ++i) {
    uint32_t word;
    memcpy(&word, words + 4 * i, sizeof word);
    if (word == function) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: flash_write_buffer MTD_NUMBER\n");
    return 2;
  }
  const int mtd = atoi(argv[1]);
  char type[32];
  uint64_t flags = 0, size = 0, erase_size = 0, write_size = 0;
  if (read_attribute(mtd, "type", type, sizeof type) != 0 || strcmp(type, "ram") != 0 ||
      read_number(mtd, "flags", &flags) != 0 || read_number(mtd, "size", &size) != 0 ||
      read_number(mtd, "erasesize", &erase_size) != 0 ||
      read_number(mtd, "writesize", &write_size) != 0) {
    fprintf(stderr, "flash_write_buffer: mtd%d is no phram flash\n", mtd);
    return 1;
  }
  struct mtd_head wanted;
  memset(&wanted, 0, sizeof wanted);  // the padding too: the match compares bytes
  wanted.type = 1;                    // MTD_RAM
  wanted.flags = (uint32_t)flags;
  wanted.size = size;
  wanted.erase_size = (uint32_t)erase_size;
  wanted.write_size = (uint32_t)write_size;
  const uint32_t function = erase_function();
  if (function == 0) {
    fprintf(stderr, "flash_write_buffer: /proc/kallsyms has no phram_erase\n");
    return 1;
  }
  const int memory = open("/dev/mem", O_RDWR);
  if (memory < 0) {
    perror("flash_write_buffer: /dev/mem");
    return 1;
  }
  // The kernel's memory: each "System RAM" range of /proc/iomem, mapped to
  // be read (the write below goes through the kernel's own mapping).
  FILE* iomem = fopen("/proc/iomem", "r");
  const size_t tail = sizeof wanted + 4 * pointers_after;
  off_t found = -1;
  int matches = 0;
  char line[128];
  while (iomem != NULL && fgets(line, sizeof line, iomem) != NULL) {
    uint64_t first, last;
    if (line[0] == ' ' || strstr(line, "System RAM") == NULL ||
        sscanf(line, "%" SCNx64 "-%" SCNx64, &first, &last) != 2) {
      continue;
    }
    const size_t length = (size_t)(last + 1 - first);
    const unsigned char* ram = mmap(NULL, length, PROT_READ, MAP_SHARED, memory, (off_t)first);
    if (ram == MAP_FAILED) {
      perror("flash_write_buffer: mapping /dev/mem");
      return 1;
    }
    for (size_t i = 0; i + tail <= length; i += object_alignment) {
      // The size's low word first: one load rules out nearly every place.
      uint32_t size_word;
      memcpy(&size_word, ram + i + offsetof(struct mtd_head, size), sizeof size_word);
      if (size_word == (uint32_t)wanted.size && memcmp(ram + i, &wanted, sizeof wanted) == 0 &&
          points_to(ram + i + sizeof wanted, function)) {
        found = (off_t)(first + i);
        ++matches;
      }
    }
    munmap((void*)ram, length);
  }
  if (iomem != NULL) fclose(iomem);
  if (matches != 1) {
    fprintf(stderr, "flash_write_buffer: %d places in memory look like mtd%d\n", matches, mtd);
    return 1;
  }
  const uint32_t value = write_buffer;
  if (pwrite(memory, &value, sizeof value, found + offsetof(struct mtd_head, write_buffer_size)) !=
      (ssize_t)sizeof value) {
    perror("flash_write_buffer: /dev/mem");
    return 1;
  }
  close(memory);
  printf("mtd%d: write buffer of %d bytes\n", mtd, write_buffer);
  return 0;
}
