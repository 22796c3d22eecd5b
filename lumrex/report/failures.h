// The reports of failed reads, writes and samples, each of which ends the
// run through pm_error (failures.cc).

#ifndef LUMREX_REPORT_FAILURES_H_
#define LUMREX_REPORT_FAILURES_H_

#include <cstdio>
#include <span>
#include <string_view>

#include "lumrex/lumrex.h"

namespace lumrex {

// Reports a failed read or write of stream, naming the cause from errno.
[[noreturn]] void fail_reading(std::FILE* stream);
[[noreturn]] void fail_writing(std::FILE* stream);
// Whether fail_writing has reported standard output, which the check at
// exit then does not report again.
bool standard_output_failure_reported();

// Reports an image whose data ends before its last row does.
[[noreturn]] void fail_truncated();

// Reports a sample above maxval, read or about to be written: `sample` is
// its digits, which in plain input may be more than any integer holds.
[[noreturn]] void fail_above_maxval(std::string_view sample, pixval maxval);
// The same for the first sample above maxval in samples, which has one.
[[noreturn]] void fail_first_above_maxval(std::span<const pixval> samples, pixval maxval);

}  // namespace lumrex

#endif  // LUMREX_REPORT_FAILURES_H_
