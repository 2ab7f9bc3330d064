// SPDX-License-Identifier: MIT
#include "end_pass.hpp"

#include <algorithm>

#include "end_pass_messages.hpp"
#include "length_bounds.hpp"
#include "refused.hpp"
#include "strftime_oracle.hpp"

namespace quillmark_tool {
namespace {

// Ways of reading followed at once at most; beyond, the conversions being
// read are taken as completed by any text.
constexpr std::size_t most_paths = 64;

// Where the next byte of the work text goes in one way of reading it.
enum class at { text, flags, width, modifier, conversion };

// One way of reading the work text: the texts that codes with forms give
// decide it.
struct path {
  at state = at::text;
  std::size_t start = 0;   // in a conversion: the item of its "%"
  std::string conversion;  // in a conversion: what is read of it so far
  std::size_t length = 0;  // bytes of the text so far, at most
  bool unbounded = false;
  std::string refused;  // may hold
  std::string always;   // holds
  // A text that may end inside a conversion (any text from outside, or one
  // that completed a conversion) may take the next template bytes into it:
  // until the work text is read in step again, nothing read is sure.
  bool unsure = false;

  bool same_place(const path& other) const {
    if (state != other.state) return false;
    return state == at::text || (start == other.start && conversion == other.conversion);
  }
};

// Follows every way of reading the work text at once, item by item; ways
// that stand at the same place become one.
class end_pass {
 public:
  explicit end_pass(const std::vector<work_item>& items)
      : items_(items), read_(items.size(), false), copied_(items.size(), false) {}

  end_pass_ways ways() const { return {reads_, read_, copied_}; }

  end_pass_reading run() {
    std::vector<path> paths(1);
    for (std::size_t i = 0; i < items_.size(); ++i) {
      std::vector<path> next;
      for (const path& p : paths) take_item(p, i, next);
      paths = merged(std::move(next));
      if (paths.size() > most_paths) {
        for (path& p : paths) {
          if (p.state != at::text) completed_by_any_text(p, i);
        }
        paths = merged(std::move(paths));
      }
    }
    for (path& p : paths) {
      if (p.state != at::text) complete(p, items_.size() - 1);
    }
    paths = merged(std::move(paths));
    end_pass_reading out;
    if (!paths.empty()) {
      out.longest = paths[0].length;
      out.unbounded = paths[0].unbounded;
      out.refused = paths[0].refused;
      out.always = paths[0].always;
    }
    return out;
  }

 private:
  void take_item(const path& p, std::size_t i, std::vector<path>& next) {
    const work_item& item = items_[i];
    if (!item.from_code) {
      path q = p;
      take_byte(q, item.byte, i);
      next.push_back(std::move(q));
      return;
    }
    if (item.forms.empty()) {
      path q = p;
      if (q.state == at::text) {
        copied_[i] = true;
        grow(q, item.longest);
        q.unbounded = q.unbounded || item.outside;
        add_refused(q.refused, item.refused);
        if (!q.unsure) add_refused(q.always, item.always);
        q.unsure = q.unsure || item.outside;
      } else {
        completed_by_any_text(q, i);
      }
      next.push_back(std::move(q));
      return;
    }
    for (const std::string_view form : item.forms) {
      path q = p;
      for (const char c : form) take_byte(q, c, i);
      next.push_back(std::move(q));
    }
  }

  static void grow(path& p, std::size_t n) {
    if (!add_saturating(p.length, n)) p.unbounded = true;
  }

  void take_byte(path& p, char c, std::size_t i) {
    switch (p.state) {
      case at::text:
        if (c == '%') {
          read_[i] = true;
          p.state = at::flags;
          p.start = i;
          p.conversion.assign(1, '%');
          return;
        }
        copied_[i] = true;
        grow(p, 1);
        if (refused_character(static_cast<unsigned char>(c))) {
          add_refused(p.refused, {&c, 1});
          if (!p.unsure) add_refused(p.always, {&c, 1});
        }
        // In step again: a conversion taken over ends at this byte at the
        // latest, and reads no further.
        if (p.unsure && !is_strftime_flag(c) && (c < '0' || c > '9') && c != 'E' && c != 'O') {
          p.unsure = false;
        }
        return;
      case at::flags:
        if (is_strftime_flag(c)) break;
        p.state = at::width;
        [[fallthrough]];
      case at::width:
        if (c >= '0' && c <= '9') break;
        p.state = at::modifier;
        [[fallthrough]];
      case at::modifier:
        if (c == 'E' || c == 'O') {
          p.state = at::conversion;
          break;
        }
        [[fallthrough]];
      case at::conversion:
        read_[i] = true;
        p.conversion += c;
        complete(p, i);
        return;
    }
    read_[i] = true;
    p.conversion += c;
  }

  void complete(path& p, std::size_t last) {
    const strftime_reading& r = read_conversion(p.conversion);
    grow(p, r.longest);
    p.unbounded = p.unbounded || r.unbounded;
    add_refused(p.refused, r.refused);
    if (!p.unsure) add_refused(p.always, r.always);
    note({p.start, last, p.conversion, r});
    p.state = at::text;
    p.conversion.clear();
  }

  // A code's text, which may be anything, completes the conversion: it may
  // give what any conversion gives, at any width.
  void completed_by_any_text(path& p, std::size_t code) {
    read_[code] = true;
    copied_[code] = true;
    grow(p, p.conversion.size());
    grow(p, items_[code].longest);
    p.unbounded = true;
    add_refused(p.refused, refused_from_any_conversion());
    add_refused(p.refused, items_[code].refused);
    note({p.start, code, p.conversion, {}, true});
    p.state = at::text;
    p.conversion.clear();
    p.unsure = true;
  }

  void note(conversion_read r) {
    if (std::find(reads_.begin(), reads_.end(), r) == reads_.end()) reads_.push_back(std::move(r));
  }

  // Ways of reading that stand at the same place become one: the longest,
  // what any may hold, what all hold.
  static std::vector<path> merged(std::vector<path> paths) {
    std::vector<path> out;
    for (path& p : paths) {
      const auto same =
          std::find_if(out.begin(), out.end(), [&](const path& o) { return o.same_place(p); });
      if (same == out.end()) {
        out.push_back(std::move(p));
        continue;
      }
      same->length = std::max(same->length, p.length);
      same->unbounded = same->unbounded || p.unbounded;
      same->unsure = same->unsure || p.unsure;
      add_refused(same->refused, p.refused);
      same->always = common_characters(same->always, p.always);
    }
    return out;
  }

  const std::vector<work_item>& items_;
  std::vector<bool> read_;    // read into a conversion by some way of reading
  std::vector<bool> copied_;  // copied as text by some way of reading
  std::vector<conversion_read> reads_;
};

}  // namespace

end_pass_reading read_end_pass(std::vector<check_piece>& pieces,
                               const std::vector<work_item>& items, message_list& messages) {
  end_pass pass(items);
  const end_pass_reading reading = pass.run();
  tell_end_pass(pieces, items, pass.ways(), messages);
  return reading;
}

}  // namespace quillmark_tool
