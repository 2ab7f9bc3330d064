// SPDX-License-Identifier: MIT
// The event description modifier #E: a readable description of the event,
// composed from the trigger with the templates and state texts of the event
// description list, once per context. The templates come from a file that
// other people write, so each is checked against the arguments it is given
// before it reaches asprintf.
#include "modifiers/event_description.hpp"

#include <brindle.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>

#include "modifiers/modifiers.hpp"
#include "modifiers/suffixes.hpp"
#include "platform/paths.hpp"

namespace qm {

event_word event_words[2 * event_half] = {
    {"active", nullptr}, {"inactive", nullptr}, {"high", nullptr},      {"low", nullptr},
    {"start", nullptr},  {"stop", nullptr},     {"videoloss", nullptr}, {"boot", nullptr},
    {"manual", nullptr}, {"motion", nullptr},   {"input", nullptr},     {"preset", nullptr},
};

namespace {

// Index of the first of the count rows whose word is word; count when none.
std::size_t row_of(const char* word, const event_word* rows, std::size_t count) {
  std::size_t i = 0;
  while (i < count && std::strcmp(rows[i].word, word) != 0) ++i;
  return i;
}

}  // namespace

const char* lookup_event_word(const char* word, const event_word* rows, std::size_t count) {
  const std::size_t i = row_of(word, rows, count);
  return i < count ? rows[i].description : nullptr;
}

void load_event_words(const char* group, event_word* rows, std::size_t count) {
  while (const brindle_entry* entry = brindle_getcfg()) {
    if (std::strcmp(entry->group, group) != 0) continue;
    const std::size_t i = row_of(entry->name, rows, count);
    if (i == count) continue;
    std::free(rows[i].description);
    rows[i].description = strdup(entry->value);
  }
  brindle_closecfg();
}

namespace {

// Skips a decimal width or precision; nullptr when it exceeds max_field_width.
const char* skip_field(const char* p) {
  unsigned value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<unsigned>(*p - '0');
    if (value > max_field_width) return nullptr;
  }
  return p;
}

// The argument a conversion letter takes, if it is one descriptions may use.
std::optional<argument_type> conversion_type(char letter) {
  if (letter == 's') return argument_type::text;
  if (letter != '\0' && std::strchr("diuoxX", letter) != nullptr) return argument_type::number;
  return std::nullopt;
}

}  // namespace

bool template_matches(const char* description, const argument_type* arguments, std::size_t count) {
  std::size_t taken = 0;
  for (const char* p = std::strchr(description, '%'); p != nullptr; p = std::strchr(p, '%')) {
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    p = skip_field(p + std::strspn(p, "-+ #0"));
    if (p != nullptr && *p == '.') p = skip_field(p + 1);
    if (p == nullptr) return false;
    const std::optional<argument_type> type = conversion_type(*p);
    if (!type || taken == count || *type != arguments[taken]) return false;
    ++taken;
    ++p;
  }
  return true;
}

namespace {

// The conversion an argument of type T needs: a text or an unsigned number.
template <class T>
constexpr argument_type type_of() {
  static_assert(std::is_same_v<T, const char*> || std::is_same_v<T, unsigned>);
  return std::is_same_v<T, const char*> ? argument_type::text : argument_type::number;
}

// The description a template gives for the arguments, newly allocated;
// nullptr for an absent template, one that does not match the arguments,
// or when asprintf fails. asprintf's count goes to ignored.
template <class... Args>
char* apply_template(const char* description, Args... args) {
  constexpr argument_type types[] = {type_of<Args>()...};
  if (description == nullptr || !template_matches(description, types, sizeof...(Args))) {
    return nullptr;
  }
  char* text = nullptr;
  ignored = asprintf(&text, description, args...);  // checked just above
  return ignored < 0 ? nullptr : text;
}

const char* state_text(const char* word) {
  return lookup_event_word(word, event_words, event_half);
}

const char* kind_template(const char* word) {
  return lookup_event_word(word, event_words + event_half, event_half);
}

char* describe_video_loss(const quillmark_ctx& ctx) {
  const unsigned source = read_camera_decimal(ctx.trigger + 1).value + 1U;
  return apply_template(kind_template("videoloss"), source);
}

char* describe_motion(const quillmark_ctx& ctx) {
  const char* state = state_text(std::strchr(ctx.trigger, '/') != nullptr ? "start" : "stop");
  if (state == nullptr) return nullptr;
  const char* window = ctx.motion_window_name != nullptr ? ctx.motion_window_name : "";
  return apply_template(kind_template("motion"), state, window);
}

// The boot description is shown as it stands, not applied as a template.
char* describe_boot(const quillmark_ctx&) {
  const char* text = kind_template("boot");
  return text != nullptr ? strdup(text) : nullptr;
}

char* describe_preset(const quillmark_ctx& ctx) {
  const char* preset = ctx.ptz_preset != nullptr ? ctx.ptz_preset : ctx.trigger;
  return apply_template(kind_template("preset"), preset, static_cast<unsigned>(ctx.video_source));
}

// One list of an input description: "(" and pieces that each end in ",",
// at most 99 characters in all. A piece that does not fit whole is left
// out, and so is every later one: the list shows the first items.
class input_list {
 public:
  [[gnu::format(printf, 2, 3)]] void append(const char* format, ...) {
    if (full_) return;
    const std::size_t room = sizeof text_ - length_;
    std::va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text_ + length_, room, format, args);
    va_end(args);
    if (n < 0 || static_cast<std::size_t>(n) >= room) {
      text_[length_] = '\0';
      full_ = true;
      return;
    }
    length_ += static_cast<std::size_t>(n);
  }
  [[nodiscard]] bool empty() const { return length_ == 1; }
  // The list with its last comma made ")".
  const char* close() {
    text_[length_ - 1] = ')';
    return text_;
  }

 private:
  char text_[100] = "(";
  std::size_t length_ = 1;
  bool full_ = false;
};

// The state word of an input item: the first of these marks that it holds.
struct item_mark {
  char mark;
  const char* word;
};
constexpr item_mark item_marks[] = {
    {'\\', "inactive"}, {'/', "active"}, {'H', "high"}, {'L', "low"}};

const char* item_word(std::string_view item) {
  for (const item_mark& m : item_marks) {
    if (item.find(m.mark) != std::string_view::npos) return m.word;
  }
  return nullptr;
}

// Items are the trigger's parts between ";", up to the first empty one.
char* describe_input(const quillmark_ctx& ctx) {
  input_list numbers;
  input_list words;
  uint32_t last = 0;
  for (const char* item = ctx.trigger; *item != '\0' && *item != ';';) {
    const std::string_view text(item, std::strcspn(item, ";"));
    // The number stops at the ";" that ends the item.
    last = (text.size() < 3 ? 0U : read_camera_decimal(item + 2).value) + 1U;
    numbers.append("%ld,", static_cast<long>(static_cast<int32_t>(last)));
    const char* word = item_word(text);
    const char* shown = word != nullptr ? state_text(word) : nullptr;
    if (shown != nullptr) words.append("%s,", shown);
    item += text.size();
    if (*item == ';') ++item;
  }
  if (numbers.empty() || words.empty()) return nullptr;
  const char* kind = static_cast<int32_t>(last) < 5 ? "input" : "manual";
  return apply_template(kind_template(kind), numbers.close(), words.close());
}

// How the trigger's first character selects the kind of event.
struct event_kind {
  char letter;
  std::size_t least_length;
  char mark;  // a character the trigger must hold; '\0': none
  char* (*describe)(const quillmark_ctx& ctx);
};

constexpr event_kind event_kinds[] = {
    {'V', 4, '\\', describe_video_loss}, {'M', 4, '\0', describe_motion},
    {'B', 4, '/', describe_boot},        {'I', 5, '\0', describe_input},
    {'P', 5, '/', describe_preset},
};

char* compose_description(const quillmark_ctx& ctx) {
  const char* trigger = ctx.trigger;
  for (const event_kind& kind : event_kinds) {
    if (trigger[0] != kind.letter) continue;
    if (strnlen(trigger, kind.least_length) < kind.least_length) return nullptr;
    if (kind.mark != '\0' && std::strchr(trigger, kind.mark) == nullptr) return nullptr;
    return kind.describe(ctx);
  }
  return nullptr;
}

// A failed open leaves the half empty.
void load_half(const char* group, event_word* rows) {
  if (brindle_opencfg(paths::event_description_list) != 0) {
    load_event_words(group, rows, event_half);
  }
}

void release_event_words() {
  for (event_word& row : event_words) {
    std::free(row.description);
    row.description = nullptr;
  }
}

// Reads the list once per half, composes, and empties the table again.
char* compose_from_list(const quillmark_ctx& ctx) {
  load_half("EVENT_VALUES", event_words);
  load_half("EVENT_DESCRIPTIONS", event_words + event_half);
  char* description = compose_description(ctx);
  release_event_words();
  return description;
}

}  // namespace

outcome event_description(modifier_call& call) {
  quillmark_ctx* ctx = call.ctx;
  if (ctx == nullptr) return outcome::absent;
  if (ctx->event_description == nullptr && ctx->trigger != nullptr) {
    ctx->event_description = compose_from_list(*ctx);
  }
  return write_text(call, ctx->event_description);
}

}  // namespace qm
