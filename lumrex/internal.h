// Pieces the library's source files share; not part of the public interface.

#ifndef LUMREX_INTERNAL_H_
#define LUMREX_INTERNAL_H_

#include <cstdio>
#include <span>

#include "lumrex/lumrex.h"

namespace lumrex {

// Ends the run with the given status. Kept in a file of its own so that an
// in-process harness (the fuzzers) can link a replacement that throws.
[[noreturn]] void end_run(int status);

// Streams get stdio buffers of this size instead of the default of one
// page: fewer and larger reads and writes keep the rows flowing through a
// pipe at close to the speed of a plain copy.
constexpr std::size_t kStreamBufferBytes = 1 << 17;

// True once ppm_init has seen -plain.
bool plain_output_requested();

// Reports a failed read or write of stream, naming the cause from errno.
[[noreturn]] void fail_reading(std::FILE* stream);
[[noreturn]] void fail_writing(std::FILE* stream);

// The format codes that ppm_readppminit hands out: the magic number's two
// characters, so that a code is also readable in a debugger.
constexpr int format_code(char kind) { return ('P' << 8) | kind; }
constexpr int kPlainPbm = format_code('1');
constexpr int kPlainPgm = format_code('2');
constexpr int kPlainPpm = format_code('3');
constexpr int kRawPbm = format_code('4');
constexpr int kRawPgm = format_code('5');
constexpr int kRawPpm = format_code('6');

// A row's samples, red, green and blue of each pixel in turn.
inline std::span<pixval> samples_of(pixel* row, int cols) {
  return {reinterpret_cast<pixval*>(row), static_cast<std::size_t>(cols) * 3};
}
inline std::span<const pixval> samples_of(const pixel* row, int cols) {
  return {reinterpret_cast<const pixval*>(row), static_cast<std::size_t>(cols) * 3};
}

}  // namespace lumrex

#endif  // LUMREX_INTERNAL_H_
