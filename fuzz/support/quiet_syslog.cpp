// SPDX-License-Identifier: MIT
// The fuzz targets define syslog themselves, so that millions of runs send
// nothing to the machine's log; the library reaches it by ordinary symbol
// resolution, as any program's own definition would take the C library's
// place.
#include <syslog.h>

extern "C" void syslog(int, const char*, ...) {}

// The fortified variant, in case a build turns _FORTIFY_SOURCE on.
extern "C" void __syslog_chk(int, int, const char*, ...) {}
