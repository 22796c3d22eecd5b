// The dusk that the end-to-end tests run: the one built beside them, or any
// other that DUSK_BINARY names in the environment. The test target defines
// DUSK_BINARY as the built one's path.

#ifndef TESTS_SUPPORT_DUSK_PROGRAM_H_
#define TESTS_SUPPORT_DUSK_PROGRAM_H_

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.h"

namespace testing_support {

// The dusk built beside these tests, or the one that DUSK_BINARY names, such
// as a 32-bit build run through DUSK_WRAPPER=qemu-i386.
inline const std::string& dusk_binary() {
  static const std::string path = [] {
    const char* chosen = std::getenv("DUSK_BINARY");
    return std::string(chosen != nullptr && *chosen != '\0' ? chosen : DUSK_BINARY);
  }();
  return path;
}

// Whether the dusk under test is a Windows program, run through wine: the
// tests themselves run on Linux either way.
inline bool testing_windows_build() {
  std::string name = dusk_binary();
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name.ends_with(".exe");
}

// Whether the dusk under test is the npm package's launcher, a script that
// runs dusk.wasm under Node.js, wherever the command's link leads.
inline bool testing_node_launcher() {
  static const bool launcher = [] {
    char* resolved = realpath(dusk_binary().c_str(), nullptr);
    const bool script = resolved != nullptr && std::string_view(resolved).ends_with(".js");
    std::free(resolved);
    return script;
  }();
  return launcher;
}

// Runs that dusk with args.
inline RunResult dusk(const std::vector<std::string>& args, const RunOptions& options = {}) {
  return testing_support::run_program(dusk_binary(), args, options);
}

}  // namespace testing_support

#endif  // TESTS_SUPPORT_DUSK_PROGRAM_H_
