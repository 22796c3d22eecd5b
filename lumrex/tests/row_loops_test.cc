// The raw forms' conversions and the largest sample at each level of the
// processor, against plain references (row_loop_checks.h), and the level
// found, against the kernel's reading of the processor.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "levels.h"
#include "row_loop_checks.h"

namespace {

TEST(RowLoops, EachLevelAgreesWithThePlainReferences) {
  for (const lumrex::Level level : lumrex_testing::processor_levels()) {
    const lumrex_testing::AtLevel at(level);
    EXPECT_THAT(lumrex_testing::row_loop_faults(), testing::IsEmpty())
        << lumrex_testing::level_name(level);
  }
}

// The processor's flags as the Linux kernel reports them (the first
// "flags" line of /proc/cpuinfo), a reading of the processor that shares
// nothing with the library's; empty where there is none.
std::set<std::string> kernel_cpu_flags() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; std::getline(cpuinfo, line);) {
    if (!line.starts_with("flags")) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    return {std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
  }
  return {};
}

bool has_all(const std::set<std::string>& flags, std::initializer_list<const char*> wanted) {
  return std::all_of(wanted.begin(), wanted.end(),
                     [&](const char* flag) { return flags.contains(flag); });
}

// The level found is the one that the kernel's reading gives: x86-64-v3 as
// the x86-64 psABI defines it, whole (v2's features too, LZCNT as abm), and
// above it AVX-512 VBMI2 as Level names it, in the kernel's own names.
TEST(RowLoops, LevelFoundIsTheOneTheKernelReports) {
  using lumrex::Level;
  if (!LUMREX_X86_64_LEVELS) {
    EXPECT_EQ(lumrex::processor_level_found(), Level::kBaseline);
    return;
  }
  const std::set<std::string> flags = kernel_cpu_flags();
  if (flags.empty()) GTEST_SKIP() << "no processor flags in /proc/cpuinfo to hold the level to";
  Level expected = Level::kBaseline;
  if (has_all(flags, {"cx16", "lahf_lm", "popcnt", "sse4_1", "sse4_2", "ssse3", "avx", "avx2",
                      "bmi1", "bmi2", "f16c", "fma", "abm", "movbe", "xsave"}))
    expected = has_all(flags, {"avx512bw", "avx512vl", "avx512vbmi", "avx512_vbmi2"})
                   ? Level::kAvx512Vbmi2
                   : Level::kX86_64_V3;
  EXPECT_EQ(lumrex::processor_level_found(), expected);
}

}  // namespace
