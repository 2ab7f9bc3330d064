// SPDX-License-Identifier: MIT
#pragma once

namespace qm::paths {

// Fixed places on the camera, set by the build (see the README's build
// settings). The test suites point them into directories of their own, and
// the quillmark tool (which links the internal archive) under its --root;
// the shared library never changes them.
extern const char* sequence_dir;            // keyed sequence files, "%s%s.seq"
extern const char* maximum_dir;             // maximum files, "%s%s.maxseq"
extern const char* event_description_list;  // descriptions of #E
extern const char* meterbank_device;        // the sensor data driver's device
extern const char* meterbank_sysfs_dir;     // its sysfs attributes, with trailing slash

}  // namespace qm::paths
