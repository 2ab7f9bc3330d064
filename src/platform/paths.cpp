// SPDX-License-Identifier: MIT
#include "platform/paths.hpp"

namespace qm::paths {

// Takes its initial values from string macros that the build must define; the pointers stay
// reassignable, only their characters are const.
const char* sequence_dir = QUILLMARK_SEQUENCE_DIR;
const char* maximum_dir = QUILLMARK_MAXIMUM_DIR;
const char* event_description_list = QUILLMARK_EVENT_DESC_LIST;
const char* meterbank_device = QUILLMARK_METERBANK_DEVICE;
const char* meterbank_sysfs_dir = QUILLMARK_METERBANK_SYSFS_DIR;

}  // namespace qm::paths
