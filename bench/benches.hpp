// SPDX-License-Identifier: MIT
#pragma once

namespace qm::bench {

// Each registers its benchmarks, the ratios it reports and the work that
// callgrind counts.
void register_expansion_benchmarks();
void register_round_trip_benchmarks();
void register_catalogue_benchmarks();

}  // namespace qm::bench
