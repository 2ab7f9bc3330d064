// SPDX-License-Identifier: MIT
// The sensor data and optics modifiers and the exported functions behind
// them: readings of the image sensor and their limits, and the optics value,
// from the sensor data driver; the lens name from the status cache; and the
// presence tests with which the catalogue offers only what the camera has.
#include <sys/stat.h>
#include <syslog.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>

#include "expand/number_text.hpp"
#include "modifiers/modifiers.hpp"
#include "platform/meterbank.hpp"
#include "platform/paths.hpp"
#include "platform/status_cache.hpp"

// The records are the driver's; their layout is fixed.
static_assert(sizeof(sensor_data_record) == 16);
static_assert(sizeof(sensor_data_limits_record) == 32);
static_assert(offsetof(sensor_data_limits_record, high_h) == 28);
static_assert(offsetof(optics_record, optics_value) == 12);
static_assert(sizeof(optics_record) == 20);

namespace qm {
namespace {

constexpr std::size_t lens_name_size = 64;

// Reads the driver's record of that name into area unless the flag says it
// is there already, and sets the flag on success. The device is opened for
// this attempt alone, so a failed read is tried again by the next caller.
void read_meterbank_record(uint8_t* flag, void* area, const char* name) {
  if (*flag != 0 || area == nullptr) return;
  const int device = meterbank::open_device();
  if (device < 0) return;
  meterbank_lookup_request lookup{};
  std::strncpy(lookup.name, name, sizeof lookup.name - 1);
  const int handle = meterbank::control(device, METERBANK_IOC_LOOKUP, &lookup);
  if (handle >= 0) {
    meterbank_read_request read{handle, 1, area, {0, 0}};
    if (meterbank::control(device, METERBANK_IOC_READ, &read) >= 0) {
      *flag = 1;
    } else if (const int error = errno; error != EAGAIN) {
      // EAGAIN is the driver asking to try again later: no fault to log.
      syslog(LOG_ERR, "IOCTL read failed: %d/%s, error %s (%d)", handle, name, std::strerror(error),
             error);
    }
  }
  meterbank::close_device(device);
}

int show_nothing(char* dst, std::size_t size) {
  if (size >= 1) dst[0] = '\0';
  return 0;
}

// What vsnprintf into dst with size keeps of a text of len characters, and
// its result as the callers see it: the number of characters actually kept.
int put_bounded(char* dst, std::size_t size, const char* text, std::size_t len) {
  if (size == 0) return 0;
  const std::size_t kept = len < size ? len : size - 1;
  std::memcpy(dst, text, kept);
  dst[kept] = '\0';
  return static_cast<int>(kept);
}

// The texts are formed in an area of their own, then cut to the caller's
// size: room for "1/" and any float's "%.1f".
constexpr std::size_t reading_text_room = 2 + number_text::float_fixed_room;

// "%.1f" of a float, widened.
int format_float(char* dst, std::size_t size, float value) {
  char text[reading_text_room];
  const char* end = number_text::put_fixed(text, value, 1);
  return put_bounded(dst, size, text, static_cast<std::size_t>(end - text));
}

// The three forms of a reading. The quotients are computed in single
// precision, as the camera's firmware has always shown them.
int format_tenths(char* dst, std::size_t size, int32_t field) {
  return format_float(dst, size, static_cast<float>(field) / 10.0F);
}

// "%d"
int format_whole(char* dst, std::size_t size, int32_t field) {
  char text[number_text::integer_room];
  const char* end = number_text::put_decimal(text, field);
  return put_bounded(dst, size, text, static_cast<std::size_t>(end - text));
}

// "1/%.1f"; a field of 0 shows "1/inf".
int format_reciprocal(char* dst, std::size_t size, int32_t field) {
  const float value =
      field == 0 ? std::numeric_limits<float>::infinity() : 1000000.0F / static_cast<float>(field);
  char text[reading_text_room] = {'1', '/'};
  const char* end = number_text::put_fixed(text + 2, value, 1);
  return put_bounded(dst, size, text, static_cast<std::size_t>(end - text));
}

// One reading of the sensor (index 0 to 3: a, g, G, h), its limits and form.
struct reading {
  int32_t sensor_data_record::*value;        // selector 'v'
  int32_t sensor_data_limits_record::*low;   // selector 'l'
  int32_t sensor_data_limits_record::*high;  // selector 'h'
  int (*format)(char*, std::size_t, int32_t);
};

constexpr reading readings[] = {
    {&sensor_data_record::value_a, &sensor_data_limits_record::low_a,
     &sensor_data_limits_record::high_a, format_tenths},
    {&sensor_data_record::value_g, &sensor_data_limits_record::low_g,
     &sensor_data_limits_record::high_g, format_whole},
    {&sensor_data_record::value_G, &sensor_data_limits_record::low_G,
     &sensor_data_limits_record::high_G, format_whole},
    {&sensor_data_record::value_h, &sensor_data_limits_record::low_h,
     &sensor_data_limits_record::high_h, format_reciprocal},
};

int get_lens_name(char* area) {
  // Cleared and terminated whatever is delivered: a cache that holds a
  // number under "INFO" fills only 4 bytes, without a terminator.
  std::memset(area, 0, lens_name_size);
  const int found = query_status_group("LENS", {{"INFO", lens_name_size, area}});
  area[lens_name_size - 1] = '\0';
  return found == 1 ? 1 : 0;
}

// True when the driver's sysfs attribute exists, whatever kind of file it is.
// The path is the folder's and the attribute's texts copied end to end: the
// catalogue asks up to 17 of these in one call.
template <std::size_t size>
bool sysfs_attribute_exists(const char (&attribute)[size]) {
  char path[PATH_MAX];
  const char* const dir = paths::meterbank_sysfs_dir;
  const std::size_t dir_len = std::strlen(dir);
  if (dir_len + size > sizeof path) return false;
  std::memcpy(path, dir, dir_len);
  std::memcpy(path + dir_len, attribute, size);  // with its terminator
  struct stat st;
  return ::stat(path, &st) == 0;
}

// #a #g #G #h. The selector is the character after the letter, whatever it
// is; when nothing is shown it is scanned as ordinary text.
outcome sensor_reading(modifier_call& call, int index) {
  call_state& s = call.state;
  const int n =
      format_camera_info(s.scratch, reading_room, &s.sensor_data_read, &s.sensor_data,
                         &s.sensor_data_limits_read, &s.sensor_data_limits, index, call.letter[1]);
  if (n <= 0) return outcome::absent;
  call.resume = call.letter + 2;
  // A reading that does not fit is left out and the scan goes on.
  const outcome written = write_text(call, s.scratch, static_cast<std::size_t>(n));
  return written == outcome::overflow ? outcome::dropped : written;
}

}  // namespace

outcome sensor_reading_a(modifier_call& call) { return sensor_reading(call, 0); }
outcome sensor_reading_g(modifier_call& call) { return sensor_reading(call, 1); }
outcome sensor_reading_G(modifier_call& call) { return sensor_reading(call, 2); }
outcome sensor_reading_h(modifier_call& call) { return sensor_reading(call, 3); }

// #lv #ln. The selector is always consumed; an optics text that does not
// fit ends the expansion.
outcome optics_info(modifier_call& call) {
  const char selector = call.letter[1];
  if (selector == '\0') return outcome::absent;
  call.resume = call.letter + 2;
  call_state& s = call.state;
  const int n = format_optic_info(s.scratch, optics_room, &s.optics_read, &s.optics, selector);
  if (n <= 0) return outcome::absent;
  return write_text(call, s.scratch, static_cast<std::size_t>(n));
}

}  // namespace qm

extern "C" QUILLMARK_API int format_camera_info(char* dst, std::size_t size, uint8_t* data_read,
                                                sensor_data_record* data_area, uint8_t* limits_read,
                                                sensor_data_limits_record* limits_area, int index,
                                                char selector) {
  qm::read_meterbank_record(data_read, data_area, "sensor_data");
  qm::read_meterbank_record(limits_read, limits_area, "sensor_data_limits");
  if (*data_read == 0 || *limits_read == 0 || data_area == nullptr || limits_area == nullptr) {
    return qm::show_nothing(dst, size);
  }
  if (index < 0 || index >= static_cast<int>(std::size(qm::readings))) {
    return qm::show_nothing(dst, size);
  }
  const qm::reading& r = qm::readings[index];
  switch (selector) {
    case 'v':
      return r.format(dst, size, data_area->*r.value);
    case 'l':
      return r.format(dst, size, limits_area->*r.low);
    case 'h':
      return r.format(dst, size, limits_area->*r.high);
    default:
      return qm::show_nothing(dst, size);
  }
}

extern "C" QUILLMARK_API int format_optic_info(char* dst, std::size_t size, uint8_t* optics_read,
                                               optics_record* optics_area, char selector) {
  switch (selector) {
    case 'v':
      qm::read_meterbank_record(optics_read, optics_area, "optics");
      if (*optics_read == 0 || optics_area == nullptr) return qm::show_nothing(dst, size);
      return qm::format_float(dst, size, optics_area->optics_value);
    case 'n': {
      // Asked for on every use: nothing keeps the lens name.
      char name[qm::lens_name_size];
      if (qm::get_lens_name(name) == 0) return qm::show_nothing(dst, size);
      return qm::put_bounded(dst, size, name, std::strlen(name));
    }
    default:
      return qm::show_nothing(dst, size);
  }
}

extern "C" QUILLMARK_API int quillmark_sensor_data_exist(void) {
  return qm::sysfs_attribute_exists("sensor_data") &&
                 qm::sysfs_attribute_exists("sensor_data_limits")
             ? 1
             : 0;
}

extern "C" QUILLMARK_API int quillmark_sensor_data_limits_exist(void) {
  return qm::sysfs_attribute_exists("sensor_data_limits") ? 1 : 0;
}

extern "C" QUILLMARK_API int quillmark_sensor_optics_exist(void) {
  return qm::sysfs_attribute_exists("optics") ? 1 : 0;
}

extern "C" QUILLMARK_API int quillmark_sensor_optics_lens_name_exist(void) {
  char name[qm::lens_name_size];
  return qm::get_lens_name(name);
}
