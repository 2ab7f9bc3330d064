// SPDX-License-Identifier: MIT
#pragma once

#include <sys/time.h>

#include <climits>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quillmark_cgi {

// The longest query the editor answers; a template is far shorter.
inline constexpr std::size_t max_query_bytes = 8 * 1024;
// The largest output buffer a preview may ask for.
inline constexpr std::size_t max_buffer_size = 65536;
inline constexpr std::size_t default_buffer_size = 256;
// The longest event id whose sequence file ("ID.seq") a file name can hold.
inline constexpr std::size_t max_event_id_bytes = NAME_MAX - 4;

enum class operation { codes, preview, sequence };

// One request, parsed and validated: every text is valid UTF-8 without NUL
// bytes, every number is in range, the capture time converts to local
// time. Nothing else reaches the library.
struct request {
  operation op = operation::codes;
  bool head = false;  // HEAD: the same answer without its body
  std::string template_text;
  // The example values of a naming context, as an action program has them.
  std::optional<std::string> event;
  std::optional<std::string> event_id;
  std::optional<std::string> trigger;
  std::optional<std::string> window;
  std::optional<std::string> video_source;  // decimal, checked
  std::optional<std::string> user_string;
  std::optional<struct timeval> time;  // absent: now
  bool context_given = false;          // any of the example values above was given
  std::size_t size = default_buffer_size;
  bool size_given = false;  // the check warns about the size only when asked
};

// A request that is answered with an error: 400 or 405, the message, and the
// parameter at fault when it is one parameter's value.
struct refusal {
  int status;
  std::string message;
  std::string parameter;
};

using parsed_request = std::variant<request, refusal>;

// Parses REQUEST_METHOD and QUERY_STRING. A method other than GET or HEAD is
// refused with 405; everything else that is wrong with 400 and a message
// naming the problem (a parameter's name, never its value).
parsed_request parse_request(std::string_view method, std::string_view query);

}  // namespace quillmark_cgi
