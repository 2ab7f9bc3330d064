// SPDX-License-Identifier: MIT
// Attaches an MTD device to UBI and makes one dynamic volume that fills it,
// as ubiattach and ubimkvol -m do (the box's busybox has neither), then
// prints the volume's name for mount -t ubifs: "ubi0:NAME". An empty
// volume is formatted by UBIFS when it is first mounted; a flash that has a
// volume already (kept from an earlier boot) is only attached.
//   ubi_volume MTD_NUMBER NAME
#include <fcntl.h>
#include <mtd/ubi-user.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

static long read_number(const char* path) {
  FILE* f = fopen(path, "r");
  long value = -1;
  if (f != NULL) {
    if (fscanf(f, "%ld", &value) != 1) value = -1;
    fclose(f);
  }
  return value;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: ubi_volume MTD_NUMBER NAME\n");
    return 2;
  }
  int control = open("/dev/ubi_ctrl", O_RDONLY);
  if (control < 0) {
    perror("ubi_volume: /dev/ubi_ctrl");
    return 1;
  }
  struct ubi_attach_req attach;
  memset(&attach, 0, sizeof attach);
  attach.ubi_num = UBI_DEV_NUM_AUTO;
  attach.mtd_num = atoi(argv[1]);
  if (ioctl(control, UBI_IOCATT, &attach) != 0) {
    perror("ubi_volume: attach");
    return 1;
  }
  close(control);

  char path[64];
  // A flash kept from an earlier boot has its volume already.
  snprintf(path, sizeof path, "/sys/class/ubi/ubi%d/volumes_count", attach.ubi_num);
  if (read_number(path) > 0) {
    printf("ubi%d:%s\n", attach.ubi_num, argv[2]);
    return 0;
  }
  snprintf(path, sizeof path, "/sys/class/ubi/ubi%d/avail_eraseblocks", attach.ubi_num);
  const long blocks = read_number(path);
  snprintf(path, sizeof path, "/sys/class/ubi/ubi%d/eraseblock_size", attach.ubi_num);
  const long block_size = read_number(path);
  if (blocks <= 0 || block_size <= 0) {
    fprintf(stderr, "ubi_volume: ubi%d has no room for a volume\n", attach.ubi_num);
    return 1;
  }
  struct ubi_mkvol_req volume;
  memset(&volume, 0, sizeof volume);
  volume.vol_id = UBI_VOL_NUM_AUTO;
  volume.alignment = 1;
  volume.bytes = (long long)blocks * block_size;
  volume.vol_type = UBI_DYNAMIC_VOLUME;
  volume.name_len = (short)strlen(argv[2]);
  if (volume.name_len > UBI_MAX_VOLUME_NAME) {
    fprintf(stderr, "ubi_volume: the name is too long\n");
    return 2;
  }
  strcpy(volume.name, argv[2]);
  snprintf(path, sizeof path, "/dev/ubi%d", attach.ubi_num);
  const int device = open(path, O_RDONLY);
  if (device < 0 || ioctl(device, UBI_IOCMKVOL, &volume) != 0) {
    perror("ubi_volume: make the volume");
    return 1;
  }
  close(device);
  printf("ubi%d:%s\n", attach.ubi_num, argv[2]);
  return 0;
}
