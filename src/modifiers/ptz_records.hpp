// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>

namespace qm {

// Where the PTZ mechanism of one channel stands (status cache group
// "PTZ_POSITION_IS%u").
struct ptz_position {
  float pan;            // "PAN_DEG", degrees
  float tilt;           // "TILT_DEG", degrees
  float zoom_mag;       // "ZOOM_MAG", magnification
  uint32_t zoom_nublo;  // "ZOOM_NUBLO", zoom position in NUBLO units
};

// The preset the mechanism is at (group "PTZ_PRESET_IS%u").
struct ptz_preset_info {
  char name[32];   // "PRESET_NAME", zero-terminated
  int32_t number;  // "PRESET_NBR"; a negative number is no preset to show
};

// The zone of the current location (group "PTZ_LOCATION_IS%u").
struct ptz_zone {
  char name[65];  // "ZONE_NAME", zero-terminated
};

static_assert(sizeof(float) == 4, "the status cache delivers 4-byte floats");

}  // namespace qm
