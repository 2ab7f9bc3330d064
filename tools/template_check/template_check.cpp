// SPDX-License-Identifier: MIT
// The template check: the walk of a template with the expander's own
// scanner (walker), the end pass over the work text it builds (end_pass),
// the bounds of the name (length_bounds), what this camera serves
// (camera_state), and the messages with their severities (messages); with
// a context, the library's own name.
#include "template_check.hpp"

#include <quillmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "camera_state.hpp"
#include "code_rules.hpp"
#include "end_pass.hpp"
#include "expand/dispatch.hpp"
#include "length_bounds.hpp"
#include "messages.hpp"
#include "name_fit.hpp"
#include "template_walk.hpp"

namespace quillmark_tool {
namespace {

// The largest buffer an expansion of the check is given.
constexpr std::size_t full_size = 1 << 16;

int expand_into(char* dst, std::size_t size, const char* format, const check_context& context) {
  if (context.file != nullptr) return quillmark(dst, size, format, context.ctx, context.file);
  const struct timeval* tv = context.time ? &*context.time : nullptr;
  return formatstring_full(dst, size, format, context.ctx, tv, nullptr);
}

// The text that the expansion leaves in a buffer of size bytes, and the
// library's result.
std::string expanded(std::size_t size, int& result, const expansion_into& into) {
  std::vector<char> buffer(size + 1, '\0');  // a spare byte keeps it terminated for size 0
  result = into(buffer.data(), size);
  return std::string(buffer.data());
}

check_expansion expand_with(const char* format, std::optional<std::size_t> size,
                            const check_context& context) {
  const auto into = [&](char* dst, std::size_t n) { return expand_into(dst, n, format, context); };
  check_expansion e;
  int full_result = 0;
  const std::string full = expanded(full_size, full_result, into);
  if (size) {
    e.name = expanded(*size, e.result, into);
  } else {
    e.name = full;
    e.result = full_result;
  }
  e.fits = name_fits(size.value_or(full_size), e.result, e.name.c_str(), into);
  e.whole = e.fits ? e.name : full;
  e.refused = refused_in(e.whole);
  return e;
}

// The text of one code alone with the context's values, without the end
// pass: what the context shows of a claim about values.
std::string code_text_with(std::string_view code, const check_context& context) {
  if (context.file != nullptr) {
    char none[1];  // quillmark() takes the file name into the context, as it names an image
    static_cast<void>(quillmark(none, sizeof none, "", context.ctx, context.file));
  }
  const std::string format(code);
  int result = 0;
  return expanded(full_size, result, [&](char* dst, std::size_t n) {
    return formatstring_full(dst, n, format.c_str(), context.ctx, nullptr, nullptr);
  });
}

}  // namespace

check_report check_template(const char* format, std::optional<std::size_t> size,
                            const check_context* context, const camera_view* camera) {
  // Without a view, this camera is asked about the codes the template holds.
  const camera_serving serving = camera != nullptr ? camera_serving(*camera) : camera_serving();
  message_list messages(format);
  template_walk walk = walk_template(format, serving, messages);
  const end_pass_reading pass = read_end_pass(walk.pieces, walk.items, messages);
  check_report report;
  report.pieces = std::move(walk.pieces);
  report.longest_scan = walk.longest_scan;
  report.longest_converted = pass.longest;
  report.unbounded = walk.unbounded || pass.unbounded;
  report.refused = pass.refused;
  report.refused_always = pass.always;
  if (size) warn_size(report, *size, messages);
  if (context != nullptr) {
    report.expansion = expand_with(format, size, *context);
    const std::string_view text(format);
    messages.judge_values([&](const found_message& m) {
      if (m.at.end == 0) return !report.expansion->fits;
      const std::string value =
          code_text_with(text.substr(m.at.start, m.at.end - m.at.start), *context);
      return value.find_first_of(m.shown_by) != std::string::npos;
    });
  }
  report.warnings = messages.take();
  return report;
}

check_report check_template(const char* format, const std::set<std::string>& offered,
                            std::optional<std::size_t> size) {
  camera_view camera{offered, offered};
  for (const std::string& code : offered) {
    if (code == "#U") camera.served.insert("#U1");
  }
  for (uint32_t n = 1; n <= 16; ++n) {  // temperature sensors 1 to 16 read
    camera.served.insert("#T" + std::to_string(n));
  }
  camera.served.insert({"#M", "#m"});
  return check_template(format, size, nullptr, &camera);
}

std::string unchecked_letters() {
  std::string mismatched;
  for (unsigned letter = 1; letter < qm::dispatch_size; ++letter) {
    const bool handled = qm::find_modifier(static_cast<unsigned char>(letter)) != nullptr;
    const bool known = find_rule(static_cast<char>(letter)) != nullptr;
    if (handled != known) mismatched += static_cast<char>(letter);
  }
  return mismatched;
}

}  // namespace quillmark_tool
