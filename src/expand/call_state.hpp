// SPDX-License-Identifier: MIT
#pragma once

#include <quillmark.h>

#include <cstdint>

#include "modifiers/ptz_records.hpp"

namespace qm {

// State of one expansion call, handed to every handler. Values that are
// costly to fetch are kept here once found, so each is fetched at most once
// per call; a nested expansion has its own. Values cached for the life of a
// context live in the context instead.
struct call_state {
  // PTZ records (#x #y #z #Z, #p #P, #L); a flag is 1 once its record has
  // been fetched in this call
  ptz_position position;
  ptz_preset_info preset;
  ptz_zone zone;
  uint8_t position_fetched = 0;
  uint8_t preset_fetched = 0;
  uint8_t zone_fetched = 0;

  // sensor data, limits and optics records (#a #g #G #h, #l); a flag is 1
  // once its record has been read in this call
  sensor_data_record sensor_data;
  sensor_data_limits_record sensor_data_limits;
  optics_record optics;
  uint8_t sensor_data_read = 0;
  uint8_t sensor_data_limits_read = 0;
  uint8_t optics_read = 0;

  // Any handler may format a value here before copying it; its contents do
  // not carry from one modifier to the next.
  char scratch[100];
};

}  // namespace qm
