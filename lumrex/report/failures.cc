// The reports of failed reads, writes and samples.

#include "report/failures.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "lumrex/lumrex.h"

namespace lumrex {

namespace {

// Set by fail_writing when the stream is stdout, and never cleared.
bool output_failure_reported = false;

}  // namespace

bool standard_output_failure_reported() { return output_failure_reported; }

void fail_truncated() { pm_error("unexpected end of input in the image data"); }

void fail_reading(std::FILE* stream) {
  if (stream == stdin) pm_error("error reading standard input: %s", std::strerror(errno));
  pm_error("error reading input: %s", std::strerror(errno));
}

void fail_above_maxval(std::string_view sample, pixval maxval) {
  // A string_view need not end in a null character, so the length is passed too, as the int that
  // %.*s takes.
  pm_error("sample value %.*s is above maxval %u", static_cast<int>(sample.size()), sample.data(),
           maxval);
}

void fail_first_above_maxval(std::span<const pixval> samples, pixval maxval) {
  // The search runs from the front: with maxval 100 and samples 7, 101, 200, the report names 101.
  const auto above =
      std::find_if(samples.begin(), samples.end(), [maxval](pixval s) { return s > maxval; });
  fail_above_maxval(std::to_string(*above), maxval);
}

void fail_writing(std::FILE* stream) {
  // Saved on entry, before any later call can change errno.
  const int cause = errno;
  // Must come before pm_error, which does not return: exit handlers run inside that call.
  if (stream == stdout) output_failure_reported = true;
  pm_error("error writing %s: %s", stream == stdout ? "standard output" : "output",
           std::strerror(cause));
}

}  // namespace lumrex
