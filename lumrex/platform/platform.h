// What differs between the operating systems the library runs on: with
// stdio_access.h and windows/, the one place of the library that asks which
// this is, the processor's level and the confinement of Linux aside.

#ifndef LUMREX_PLATFORM_PLATFORM_H_
#define LUMREX_PLATFORM_PLATFORM_H_

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include "platform/windows/startup.h"
#endif

namespace lumrex {

// What the process needs before it reads or writes anything: on Windows,
// binary mode for every stream; elsewhere nothing.
inline void start_process() {
#if defined(_WIN32)
  start_windows_process();
#endif
}

// The name that messages give the program started by `path`: its last
// component (on Windows also in lower case and without ".exe").
inline std::string program_name_of(const char* path) {
#if defined(_WIN32)
  return windows_program_name(path);
#else
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
#endif
}

// Asks that the pipe under descriptor hold at least `bytes`, where the
// system lets a pipe grow (Linux); elsewhere nothing. It is a wish: the
// system keeps each user's pipes within a limit.
inline void grow_pipe([[maybe_unused]] int descriptor, [[maybe_unused]] int bytes) {
#if defined(F_SETPIPE_SZ)
  if (fcntl(descriptor, F_GETPIPE_SZ) < bytes) fcntl(descriptor, F_SETPIPE_SZ, bytes);
#endif
}

// The next character of stream, or EOF, without the stream's lock. The
// library is used from one thread, and the plain reader takes many of its
// characters one call at a time, where a lock taken for each would cost
// more than the read (docs/performance.md).
inline int read_char(std::FILE* stream) {
#if defined(_WIN32)
  return _getc_nolock(stream);
#else
  return getc_unlocked(stream);
#endif
}

}  // namespace lumrex

#endif  // LUMREX_PLATFORM_PLATFORM_H_
