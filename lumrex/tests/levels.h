// The instruction-set levels that a test can hold a loop to: each that the
// build offers and the processor has.

#ifndef LUMREX_TESTS_LEVELS_H_
#define LUMREX_TESTS_LEVELS_H_

#include <string>
#include <vector>

#include "lumrex/instruction_sets.h"

namespace lumrex_testing {

inline std::vector<lumrex::Level> processor_levels() {
  using lumrex::Level;
  lumrex::set_processor_level(Level::kAvx512Vbmi2);
  const Level newest = lumrex::processor_level();
  std::vector<Level> levels;
  for (const Level level : {Level::kBaseline, Level::kX86_64_V3, Level::kAvx512Vbmi2})
    if (level <= newest) levels.push_back(level);
  return levels;
}

inline std::string level_name(lumrex::Level level) {
  switch (level) {
    case lumrex::Level::kBaseline:
      return "baseline";
    case lumrex::Level::kX86_64_V3:
      return "x86-64-v3";
    case lumrex::Level::kAvx512Vbmi2:
      return "AVX-512 VBMI2";
  }
  return "?";
}

// Holds processor_level() at a level for as long as it lives, then gives
// the processor's own back.
class AtLevel {
 public:
  explicit AtLevel(lumrex::Level level) { lumrex::set_processor_level(level); }
  ~AtLevel() { lumrex::set_processor_level(lumrex::Level::kAvx512Vbmi2); }
  AtLevel(const AtLevel&) = delete;
  AtLevel& operator=(const AtLevel&) = delete;
};

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_LEVELS_H_
