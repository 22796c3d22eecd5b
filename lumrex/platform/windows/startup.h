// What a Windows process needs of the library as it starts (startup.cc).

#ifndef LUMREX_PLATFORM_WINDOWS_STARTUP_H_
#define LUMREX_PLATFORM_WINDOWS_STARTUP_H_

#include <string>
#include <string_view>

namespace lumrex {

// Puts the standard streams and the default for files opened later into
// binary mode.
void start_windows_process();

// The name that messages give the program started by `path`: its last
// component, in lower case and without ".exe".
std::string windows_program_name(std::string_view path);

}  // namespace lumrex

#endif  // LUMREX_PLATFORM_WINDOWS_STARTUP_H_
