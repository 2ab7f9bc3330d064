// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the outside components answer during one fuzz run. The doubles of
// the status cache, the configuration file parser, the network calls and
// the sensor data driver take their answers, in the order they are asked,
// from the last part of the fuzz input; once it runs out every answer is
// the one for "nothing there" (zero bytes, empty texts).
namespace qm::fuzz::answers {

// Starts a run with these bytes and forgets what the doubles hold.
void reset(std::string_view bytes);

uint8_t byte();
void bytes(void* dst, std::size_t n);
// Up to max bytes, ending before a zero byte.
std::string text(std::size_t max);
// True for three answers in four: the component has the value.
bool yes();

// Stops the run when a double still holds something the library should
// have given back (an open file or device, a socket, an address list).
void check_all_returned();

}  // namespace qm::fuzz::answers
