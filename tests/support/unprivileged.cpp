// SPDX-License-Identifier: MIT
#include "support/unprivileged.hpp"

#include <errno.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace qm::test {

namespace {

// Runs a body in a forked child that has given up root and brings its text back through a pipe, or
// calls it directly when the process is not root. The parent reads to the end of the pipe, reaps
// the child, and only then judges exit status and tag byte together.
bool write_all(int fd, const std::string& text) {
  for (size_t done = 0; done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The user id changes last, since setgroups and setresgid need the privilege that goes with it.
std::string drop_privileges() {
  if (setgroups(0, nullptr) != 0) return std::string("setgroups: ") + std::strerror(errno);
  if (setresgid(nobody_id, nobody_id, nobody_id) != 0)
    return std::string("setresgid: ") + std::strerror(errno);
  if (setresuid(nobody_id, nobody_id, nobody_id) != 0)
    return std::string("setresuid: ") + std::strerror(errno);
  return {};
}

}  // namespace

unprivileged_run run_unprivileged(const std::function<std::string()>& body) {
  unprivileged_run run;
  if (geteuid() != 0) {
    run.ran = true;
    run.output = body();
    return run;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    run.reason = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const pid_t child = fork();
  if (child < 0) {
    run.reason = std::string("fork: ") + std::strerror(errno);
    close(fds[0]);
    close(fds[1]);
    return run;
  }
  if (child == 0) {
    // The first byte says what follows: 'r' the body's text, 'x' why the
    // child could not drop to the unprivileged user.
    close(fds[0]);
    const std::string refused = drop_privileges();
    const bool ok = refused.empty() ? write_all(fds[1], "r" + body())
                                    : write_all(fds[1], "x cannot change user: " + refused);
    // _exit skips the exit handlers and the stdio buffers that the child copied from its parent.
    _exit(ok ? 0 : 1);
  }
  // While the parent held this end open, its read would never see the end of the pipe.
  close(fds[1]);
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after reading, because a child whose text overfills the pipe blocks until
  // someone reads.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) {
    run.reason = "the unprivileged child failed (status " + std::to_string(status) + ")";
  } else if (text[0] == 'x') {
    run.cannot_change_user = true;
    run.reason = text.substr(2);
  } else {
    run.ran = true;
    run.output = text.substr(1);
  }
  return run;
}

}  // namespace qm::test
