// Start-up on Windows: what a Unix process has from its shell and its C
// library, so that image bytes pass unaltered and arguments mean what they
// would there. File names in any script come from the manifest in utf8.rc,
// which makes UTF-8 the process's code page: the arguments, fopen and the
// C runtime's wildcard expansion all use it.

#include "platform/windows/startup.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// MinGW-w64's C runtime expands wildcard patterns in the arguments before
// main when the program defines this non-zero: cmd.exe passes them on as
// typed, where a Unix shell would have expanded them. A pattern that
// matches nothing stays as written.
extern "C" {
int _dowildcard = -1;
}

namespace lumrex {

void start_windows_process() {
  // Text mode writes each line feed as CR LF, reads CR LF as a line feed
  // and ends the input at the first byte 0x1A.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // The same for every file opened later without "b" or "t" in its mode.
  _fmode = _O_BINARY;
}

std::string windows_program_name(std::string_view path) {
  const std::size_t directory_end = path.find_last_of("/\\:");
  if (directory_end != std::string_view::npos) path.remove_prefix(directory_end + 1);
  // File names on Windows do not distinguish case, so the case the program
  // was started by says nothing: it has one spelling, in lower case.
  std::string name(path);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

}  // namespace lumrex
