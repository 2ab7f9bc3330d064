// SPDX-License-Identifier: MIT
#pragma once

#include <functional>
#include <string>

namespace qm::test {

// The user and group an action program without root runs as here.
inline constexpr unsigned nobody_id = 65534;

struct unprivileged_run {
  bool ran = false;                 // the body ran as an unprivileged user
  bool cannot_change_user = false;  // the system refused the change (skip the case)
  std::string reason;               // why it did not run, when ran is false
  std::string output;               // what the body returned
};

// Runs `body` as an unprivileged user, so that permission bits apply as
// they do to an action program. As root it forks a child that drops to
// uid and gid 65534 with no supplementary groups (setgroups, setresgid,
// setresuid) before `body` runs; the child's return text comes back
// through a pipe. GoogleTest assertions made inside `body` would be lost
// in the child: the body reports in its text, the caller asserts on it.
// Without root the process is unprivileged already and `body` runs here.
// Files the body must reach need to be open to that user (the caller's
// temporary directories are made with mode 0700).
//   const auto run = qm::test::run_unprivileged([&] { return ...; });
//   if (run.cannot_change_user) GTEST_SKIP() << run.reason;
//   ASSERT_TRUE(run.ran) << run.reason;
unprivileged_run run_unprivileged(const std::function<std::string()>& body);

}  // namespace qm::test
