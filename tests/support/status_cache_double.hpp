// SPDX-License-Identifier: MIT
#pragma once

#include <gtest/gtest.h>
#include <quillmark.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/descriptors.hpp"

namespace qm::test {

// A status cache for tests. A test binary built with STATUS_CACHE_DOUBLE
// gets its vl_get_group from here instead of libvaultline. It delivers what
// a test publishes by the status cache's rules (a number fills 4 bytes when
// size allows, a text is cut and zero-terminated within size, the rest of
// the area zeroed), counts the queries of each group, and fails the running
// test when a query differs from the library's table of queries: the group
// (numbers as "%u", within 32 bytes), the keys in order with their sizes, a
// destination for each, reserved 0, the null pointer after the last item,
// flags 0.
void publish_float(const std::string& group, const std::string& key, float value);
void publish_int(const std::string& group, const std::string& key, int32_t value);
void publish_uint(const std::string& group, const std::string& key, uint32_t value);
void publish_text(const std::string& group, const std::string& key, const std::string& text);
// What a status cache that breaks its rules might deliver: these bytes as
// they are (as many as size takes), without a terminating zero.
void publish_bytes(const std::string& group, const std::string& key, const std::string& bytes);

// Fills the stack below the caller with bytes that are no zero, so that an
// area the next call leaves uncleared shows what it held in a normal build
// (memcheck reports such an area whatever the stack holds).
void soil_stack();

// Forgets every value and every count.
void clear_status_cache();

// Queries of exactly this group name since the last clear.
int queries_of(const std::string& group);
// Queries of any group since the last clear.
int all_queries();

// A test that starts with an empty status cache and a naming context of the
// event "Gate" on video source 1; show() expands a template with it. At its
// end the context is freed and no descriptor may be left open.
class status_cache_test : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string show(const char* format, std::size_t size = 128);
  quillmark_ctx* ctx_ = nullptr;
  const descriptor_census census_;
};

}  // namespace qm::test
