// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>

// The private names of the store: where a file system refuses unnamed files,
// a first store writes its number into a file of a private name in the
// sequence file's directory and links or renames it to the file's name.
// A name is ".quillmark-", 16 random lower-case hexadecimal digits and
// ".tmp", 31 bytes whatever the event id (so it always fits the name
// limit), and is made with O_EXCL: unique across processes, PID namespaces
// and hosts that share the directory. Its maker holds a lock of its open
// file (F_OFD_SETLK, F_WRLCK) while it uses the name; a name whose lock can
// be taken was left by a maker that is gone.
namespace qm {

inline constexpr std::size_t private_name_len = 31;

// Whether a directory entry's name is one of the store's private names: of
// this form, or of the earlier one (".quillmark-", 10 decimal digits of a
// thread id, ".tmp").
bool is_private_name(const char* name);

// A new random private name into out.
void make_private_name(char (&out)[private_name_len + 1]);

// Removes the private names in dir (a path with its trailing slash, open
// as dir_fd at its start; left open) whose makers are gone: a name that is a second name of another
// file (its maker was killed after its link), and one whose lock can be taken. Names in use are
// left alone, and so is anything that is not a regular file. Must run while the process holds no
// lockf lock: closing a descriptor of a file drops the process's locks on it, and an abandoned name
// may be a second name of a sequence file. Failures are silent.
void remove_abandoned_private_names(int dir_fd, const char* dir);

}  // namespace qm
