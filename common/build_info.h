// The release a program belongs to and the source it was built from, compiled into
// every program of the suite (common/CMakeLists.txt links them in).
#pragma once

// Project version from CMake's project(... VERSION ...), e.g. "0.3.0".
const char* project_version();

// Git commit of the source tree at build time: the short hash, with "-dirty" appended
// when tracked files differed from that commit; "unknown" when the tree was not a git
// checkout (a source tarball) or git was not available.
const char* project_commit();
