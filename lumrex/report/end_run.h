// The library's one way out of a run.

#ifndef LUMREX_REPORT_END_RUN_H_
#define LUMREX_REPORT_END_RUN_H_

namespace lumrex {

// Ends the run with the given status. Kept in a file of its own so that an
// in-process harness (the fuzzers) can link a replacement that throws.
[[noreturn]] void end_run(int status);

}  // namespace lumrex

#endif  // LUMREX_REPORT_END_RUN_H_
