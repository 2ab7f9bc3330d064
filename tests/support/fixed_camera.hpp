// SPDX-License-Identifier: MIT
#pragma once

#include <map>
#include <string>

namespace qm::test {

// A camera whose outside components all answer with fixed values: the
// status cache (vl_get_group), the configuration parser (brindle_*), the
// network system layer (platform/network.hpp) and the sensor data driver
// (platform/meterbank.hpp). A binary that compiles support/fixed_camera.cpp
// in gets these in place of the real ones (set QUILLMARK_STATUS_CACHE_DOUBLE
// on it) and can count what the library asks of them. Used by the count
// proofs and by the benchmarks, so it needs no test framework.
//
// What it serves, for video source 1:
//   host name "camera-1"; interfaces lo 127.0.0.1 and eth0 192.168.0.90;
//   eth0's hardware address 02:11:22:1a:2b:3c;
//   PTZ pan 10.0, tilt -5.25, magnification 2.0, zoom 1500, preset 3
//   "Gate", zone "North"; sensor 1 at 21.5 C / 70.7 F; the image sensor at
//   40 C / 104 F; fan 1 "ok"; dynamic text "cam #v"; lens "Wide 2.8";
//   sensor data g 3, G -2, a 28, h 4000; limits g 1..9, G -4..4,
//   a 10..80, h 30..8000; optics value 1.5;
//   an event description list with the motion and state words.
struct camera_calls {
  int network = 0;                            // calls of the network system layer, any function
  int parser_opens = 0;                       // brindle_opencfg
  std::map<std::string, int> status_queries;  // vl_get_group, by group
  std::map<std::string, int> device_reads;    // read requests, by record name
};

// What the library asked since the last reset_camera().
camera_calls camera();
void reset_camera();

}  // namespace qm::test
