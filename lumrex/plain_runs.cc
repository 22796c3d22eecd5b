// The choice among the forms of the plain runs, made once when the library
// starts.

#include "plain_runs.h"

namespace lumrex {

namespace {

#if LUMREX_WIDE_RUNS
// One flag, set during static initialisation, steers both parse functions; a call from an earlier
// static initialiser would still read false and take the baseline form.
const bool kWideRuns = [] {
  // Must come before the checks, which read what it fills in.
  __builtin_cpu_init();
  // All five are required: a processor lacking one could fault on an instruction in WideRuns.
  return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
         __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
         __builtin_cpu_supports("bmi2");
}();
#else
// Keeps wide_plain_runs() answering, with false, where WideRuns is not declared.
constexpr bool kWideRuns = false;
#endif

}  // namespace

bool wide_plain_runs() { return kWideRuns; }

PlainRun parse_plain_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                         std::uint32_t* values) {
#if LUMREX_WIDE_RUNS
  if (kWideRuns) return WideRuns::parse(text, most, maxval, values);
#endif
  return BaselineRuns::parse(text, most, maxval, values);
}

PlainRun parse_plain_grey_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                              pixval* samples) {
#if LUMREX_WIDE_RUNS
  if (kWideRuns) return WideRuns::parse_grey(text, most, maxval, samples);
#endif
  return BaselineRuns::parse_grey(text, most, maxval, samples);
}

}  // namespace lumrex
