// SPDX-License-Identifier: MIT
#pragma once

namespace quillmark_tool {

// Each command takes its own argv, argv[0] being the command's name, and
// returns the process's exit status: 0 done, 1 the work failed, 2 bad usage.
int run_expand(int argc, char** argv);
int run_modifiers(int argc, char** argv);
int run_check(int argc, char** argv);
int run_sequence(int argc, char** argv);

}  // namespace quillmark_tool
