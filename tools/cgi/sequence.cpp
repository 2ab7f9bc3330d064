// SPDX-License-Identifier: MIT
#include "sequence.hpp"

#include "sequence_report.hpp"

namespace quillmark_cgi {

// The keyed file of the id, read as a constructor reads it (for update,
// under its lock, never created). The legacy file of SEQNUM_FILE is not
// an event id's and is never read here, so no request makes it 0666.
answer sequence_answer(const request& r) {
  return {200, quillmark_tool::report_json(quillmark_tool::event_report(r.event_id->c_str()))};
}

}  // namespace quillmark_cgi
