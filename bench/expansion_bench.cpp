// SPDX-License-Identifier: MIT
// Expansions of name templates against their floor: the tzset, localtime_r
// and strftime that any implementation needs for the same capture time,
// run over the text that the scan leaves for strftime.
#include <benchmark/benchmark.h>
#include <quillmark.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "benches.hpp"
#include "measured.hpp"
#include "outside.hpp"

namespace qm::bench {
namespace {

// 2009-02-13 23:31:30 UTC and 250000 microseconds, as a capture time and
// the way action programs name their image files.
constexpr const char* image_name = "/var/cache/1234567890:250000.jpg";
constexpr std::time_t capture_seconds = 1234567890;

// A template and the text its scan leaves for strftime in the bench
// context: the floor converts that text directly.
struct expansion_case {
  std::string format;
  std::string floor_text;
  std::size_t size;
  std::vector<char> dst = std::vector<char>(size);
};

// One piece of a template and what the scan makes of it.
struct piece {
  const char* code;
  const char* text;
};

// Ten pieces, codes and literals mixed, repeated to make templates of any
// length.
constexpr piece length_cycle[] = {
    {"#e", "Front"}, {"_", "_"},           {"%H", "%H"}, {"#s", "00001"}, {"x", "x"},
    {"%f", "25"},    {"#S", "0000000001"}, {"-", "-"},   {"%M", "%M"},    {"#v", "1"},
};

quillmark_ctx* bench_context() {
  static quillmark_ctx* ctx =
      quillmark_init_event_name("Front", nullptr, "1", "M1/1", "Entrance", nullptr, nullptr);
  return ctx;
}

const struct timeval capture = {capture_seconds, 250000};

int expand(expansion_case& c) {
  return formatstring(c.dst.data(), c.size, c.format.c_str(), bench_context(), &capture);
}

// The whole road of an image's name: the capture time is read from the
// file name first.
int name_image(expansion_case& c) {
  return quillmark(c.dst.data(), c.size, c.format.c_str(), bench_context(), image_name);
}

std::size_t floor_of(expansion_case& c) {
  tzset();
  const std::time_t seconds = capture_seconds;
  struct tm local {};
  localtime_r(&seconds, &local);
  return std::strftime(c.dst.data(), c.size, c.floor_text.c_str(), &local);
}

// A floor that does not give the expansion's text measures something else:
// stop before anything is measured.
void check_floor(expansion_case& c, int (*run)(expansion_case&)) {
  const int expanded = run(c);
  const std::string text(c.dst.data());
  const std::size_t converted = floor_of(c);
  if (expanded <= 0 || static_cast<std::size_t>(expanded) != converted || text != c.dst.data()) {
    std::fprintf(stderr, "floor of %s gives \"%s\", the expansion \"%s\" (%d)\n", c.format.c_str(),
                 c.dst.data(), text.c_str(), expanded);
    std::exit(1);
  }
}

// Registers the expansion of a template and its floor as
// template/NAME and floor/NAME.
void add_template(const std::string& name, std::shared_ptr<expansion_case> c) {
  check_floor(*c, expand);
  add_measured("template/" + name, [c] { benchmark::DoNotOptimize(expand(*c)); });
  add_measured("floor/" + name, [c] { benchmark::DoNotOptimize(floor_of(*c)); });
}

// The status cache queries of the PTZ codes, one per group (the network
// values are cached in the context).
void ask_ptz_position_and_preset() {
  ask_status_cache("PTZ_POSITION_IS1",
                   {{"PAN_DEG", 4}, {"TILT_DEG", 4}, {"ZOOM_MAG", 4}, {"ZOOM_NUBLO", 4}});
  ask_status_cache("PTZ_PRESET_IS1", {{"PRESET_NAME", 32}, {"PRESET_NBR", 4}});
}

// Everything the every-family template must ask of the camera in one call:
// one query per status cache group, one read per sensor record, and the
// nested expansion of #D with its two heap areas (the dynamic text and its
// work buffer) and its re-read of the time zone.
void ask_every_family(std::size_t nested_size) {
  ask_ptz_position_and_preset();
  ask_status_cache("PTZ_LOCATION_IS1", {{"ZONE_NAME", 65}});
  ask_status_cache("TEMPERATURE_0", {{"CELSIUS", 4}, {"FAHRENHEIT", 4}});
  ask_status_cache("IMAGE TEMPERATURE", {{"CELSIUS", 4}, {"FAHRENHEIT", 4}});
  ask_status_cache("FAN_0", {{"FAN STATUS", 16}});
  char* text = static_cast<char*>(std::calloc(1, 81));
  ask_status_cache("DYNAMIC_TEXT_IS1", {{"DYNAMIC_TEXT", 81}});
  char* work = static_cast<char*>(std::malloc(nested_size));
  benchmark::DoNotOptimize(work);
  tzset();
  std::free(work);
  std::free(text);
  static unsigned char records[3][32];
  read_device_record("sensor_data", records[0]);
  read_device_record("sensor_data_limits", records[1]);
  read_device_record("optics", records[2]);
  ask_status_cache("LENS", {{"INFO", 64}});
}

std::shared_ptr<expansion_case> repeated_cycle(std::size_t pieces, std::size_t size) {
  auto c = std::make_shared<expansion_case>(expansion_case{"", "", size});
  for (std::size_t i = 0; i < pieces; ++i) {
    const piece& p = length_cycle[i % std::size(length_cycle)];
    c->format += p.code;
    c->floor_text += p.text;
  }
  return c;
}

}  // namespace

void register_expansion_benchmarks() {
  const char* typical = "#e_%Y%m%d_%H%M%S_%f_#s.jpg";
  const char* typical_floor = "Front_%Y%m%d_%H%M%S_25_00001.jpg";
  add_template("typical",
               std::make_shared<expansion_case>(expansion_case{typical, typical_floor, 256}));
  add_ratio("typical template / its floor", "template/typical", "floor/typical", 1.10, 0);
  // What it cost before this round of work (commit 9eecbc9, counted by this
  // bench): no slower than that.
  add_count_goal("typical template", "template/typical", 2814);
  auto named = std::make_shared<expansion_case>(expansion_case{typical, typical_floor, 256});
  check_floor(*named, name_image);
  add_measured("quillmark/typical", [named] { benchmark::DoNotOptimize(name_image(*named)); });
  add_ratio("typical template through quillmark / its floor", "quillmark/typical", "floor/typical",
            1.10, 0);

  // Cached network values and one status cache query per PTZ group; every
  // family, #E and #D included. The fixed camera serves the values.
  auto network_ptz = std::make_shared<expansion_case>(expansion_case{
      "#n_#i_#m_P#p_#x_#y_#Z_%Y%m%d_%H%M%S_%f_#s.jpg",
      "camera-1_192.168.0.90_1A:2B:3C_P3_+10.00_-5.25_2.0_%Y%m%d_%H%M%S_25_00001.jpg", 256});
  add_template("network_ptz", network_ptz);
  add_measured("required/network_ptz", [network_ptz] {
    ask_ptz_position_and_preset();
    benchmark::DoNotOptimize(floor_of(*network_ptz));
  });
  // The goals of these two are on instructions, which callgrind counts the
  // same in every run.
  add_ratio("network and PTZ template / its floor", "template/network_ptz", "floor/network_ptz", 0,
            2.0);
  add_ratio("network and PTZ / floor and status cache queries", "template/network_ptz",
            "required/network_ptz", 0, 0);

  auto every_family = std::make_shared<expansion_case>(expansion_case{
      "#e_#E_#n_#i_#M_#x#y#z#Z_#p#P#L_#TC1_#JC_#U1_#D_#av_#gv_#Gl_#hh_#lv_#ln_"
      "%Y%m%d_%H%M%S_%f_#s.jpg",
      "Front_motion started at Entrance_camera-1_192.168.0.90_02:11:22:1A:2B:3C_"
      "+10.00-5.2515002.0_3GateNorth_21.5 _40_ok_cam 1_2.8_3_-4_1/125.0_1.5_Wide 2.8_"
      "%Y%m%d_%H%M%S_25_00001.jpg",
      512});
  add_template("every_family", every_family);
  // #D's nested call gets the room left after the text before it.
  const std::size_t nested_size = every_family->size - every_family->floor_text.find("cam 1");
  add_measured("required/every_family", [every_family, nested_size] {
    ask_every_family(nested_size);
    benchmark::DoNotOptimize(floor_of(*every_family));
  });
  add_ratio("every family template / its floor", "template/every_family", "floor/every_family", 0,
            4.0);
  add_ratio("every family / floor and required outside calls", "template/every_family",
            "required/every_family", 0, 0);

  // A part of that cost that the figures are told apart by: the work
  // buffer of a call.
  add_measured("part/work_buffer", [] {
    void* work = std::malloc(256);
    benchmark::DoNotOptimize(work);
    std::free(work);
  });

  for (const std::size_t pieces : {10, 100, 1000}) {
    add_template("length_" + std::to_string(pieces), repeated_cycle(pieces, 4096));
  }
  for (const std::size_t pieces : {10, 100, 1000}) {
    const std::string name = "length_" + std::to_string(pieces);
    add_ratio(std::to_string(pieces) + " pieces / its floor", "template/" + name, "floor/" + name,
              0, 0);
  }
  add_ratio("100 pieces / 10 pieces", "template/length_100", "template/length_10", 11, 11);
  add_ratio("1000 pieces / 100 pieces", "template/length_1000", "template/length_100", 11, 11);

  for (const std::size_t size : {64, 4096, 65536, 1048576}) {
    const std::string name = "size_" + std::to_string(size);
    add_template(name,
                 std::make_shared<expansion_case>(expansion_case{typical, typical_floor, size}));
    add_ratio("typical template, " + std::to_string(size) + " bytes / its floor",
              "template/" + name, "floor/" + name, 0, 0);
  }
}

}  // namespace qm::bench
