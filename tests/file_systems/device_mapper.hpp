// SPDX-License-Identifier: MIT
#pragma once

#include <string>

// The kernel's device mapper, driven through /dev/mapper/control as dmsetup
// would (the box's busybox has no dmsetup): a log-writes device over a
// data device, whose every write, flush and discard, and every mark sent to
// it, dm-log-writes appends to a log device in the order they completed.
// Each function returns 0 or the errno of the failure.
namespace qm::test::device_mapper {

// Makes the device NAME that passes I/O to data_device and logs it to
// log_device; node is its block device ("/dev/dm-0").
int create_log_writes(const std::string& name, const std::string& data_device,
                      const std::string& log_device, std::string& node);

// Puts a mark into the log of NAME: one word of at most 480 bytes.
int mark(const std::string& name, const std::string& text);

// Removes the device; its log is complete once this returns.
int remove(const std::string& name);

}  // namespace qm::test::device_mapper
