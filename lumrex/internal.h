// Pieces the library's source files share; not part of the public interface.

#ifndef LUMREX_INTERNAL_H_
#define LUMREX_INTERNAL_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

#include "lumrex/lumrex.h"
#include "lumrex/start_up_clones.h"

namespace lumrex {

// Ends the run with the given status. Kept in a file of its own so that an
// in-process harness (the fuzzers) can link a replacement that throws.
[[noreturn]] void end_run(int status);

// The sizes below are build settings: the fuzzers build the library with
// pieces and buffers of tens of bytes, so that short inputs cross every
// boundary many times.
#ifndef LUMREX_PIECE_BYTES
#define LUMREX_PIECE_BYTES (1 << 16)
#endif
#ifndef LUMREX_STREAM_BUFFER_BYTES
#define LUMREX_STREAM_BUFFER_BYTES (1 << 17)
#endif

// Rows are converted to and from bytes in a buffer of this size, a piece at
// a time, so that a row of any width costs no memory beyond the caller's.
// A piece holds at least one pixel of any form and one plain sample with
// its separators.
constexpr std::size_t kPieceBytes = LUMREX_PIECE_BYTES;
static_assert(kPieceBytes >= 16, "a piece holds a pixel and a plain sample");

// That buffer, shared by the readers and the writers: each call is done
// with it before it returns.
std::span<std::uint8_t, kPieceBytes> piece_buffer();

// Standard input and output get stdio buffers of this size instead of the
// default of one page: fewer and larger reads and writes keep the rows
// flowing through a pipe at close to the speed of a plain copy.
constexpr std::size_t kStreamBufferBytes = LUMREX_STREAM_BUFFER_BYTES;

// Raw samples take one byte up to maxval 255 and two, big-endian, above.
constexpr std::size_t bytes_per_sample(pixval maxval) { return maxval < 256 ? 1 : 2; }

// The fast paths below rest on what only glibc offers, and for reading
// also WASI's C library. A build with LUMREX_PORTABLE_PATHS takes the other
// paths on glibc too, so that the library's tests and sanitizers run the
// code that other C libraries get.
#if defined(__GLIBC__) && !defined(LUMREX_PORTABLE_PATHS)
#define LUMREX_GLIBC_STREAMS
#endif
// WASI's C library, whose streams are musl's, shows what a stream has read
// ahead through musl's __freadptr, though not its output buffer.
#if defined(__wasi__) && !defined(LUMREX_PORTABLE_PATHS)
#define LUMREX_MUSL_READ_AHEAD
#include <stdio_ext.h>
#endif

// Block reads and writes that skip the stream's lock where the C library
// has such calls (glibc): the library is used from one thread, and in rows
// of a few hundred pixels the locking showed in every call.
inline std::size_t read_block(std::uint8_t* bytes, std::size_t count, std::FILE* stream) {
#ifdef LUMREX_GLIBC_STREAMS
  return fread_unlocked(bytes, 1, count, stream);
#else
  return std::fread(bytes, 1, count, stream);
#endif
}
inline std::size_t write_block(const std::uint8_t* bytes, std::size_t count, std::FILE* stream) {
#ifdef LUMREX_GLIBC_STREAMS
  return fwrite_unlocked(bytes, 1, count, stream);
#else
  return std::fwrite(bytes, 1, count, stream);
#endif
}

// The bytes that a stream has read ahead and not yet handed out, and the
// free room in its output buffer, where the C library lets them be seen:
// glibc, whose own getc_unlocked and putc_unlocked macros take and fill
// them through the same two pointers, and for reading WASI's. Raw rows are
// converted there directly, which saves copying every row through the
// piece: 11 to 19 per cent of a row's time; under WASI, whose memcpy
// copies a word at a time, the 4 ms that copying took of a raw 3000x2000
// 16-bit image under Node.js. Elsewhere both are empty and rows use the
// piece.
inline std::span<const std::uint8_t> read_ahead([[maybe_unused]] std::FILE* stream) {
#if defined(LUMREX_GLIBC_STREAMS)
  if (stream->_IO_read_ptr < stream->_IO_read_end)
    return {reinterpret_cast<const std::uint8_t*>(stream->_IO_read_ptr),
            static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
#elif defined(LUMREX_MUSL_READ_AHEAD)
  std::size_t count = 0;
  if (const char* ahead = __freadptr(stream, &count); ahead != nullptr)
    return {reinterpret_cast<const std::uint8_t*>(ahead), count};
#endif
  return {};
}
inline void take_read_ahead([[maybe_unused]] std::FILE* stream,
                            [[maybe_unused]] std::size_t count) {
#if defined(LUMREX_GLIBC_STREAMS)
  stream->_IO_read_ptr += count;
#elif defined(LUMREX_MUSL_READ_AHEAD)
  __freadptrinc(stream, count);
#endif
}
inline std::span<std::uint8_t> output_room([[maybe_unused]] std::FILE* stream) {
#ifdef LUMREX_GLIBC_STREAMS
  if (stream->_IO_write_ptr < stream->_IO_write_end)
    return {reinterpret_cast<std::uint8_t*>(stream->_IO_write_ptr),
            static_cast<std::size_t>(stream->_IO_write_end - stream->_IO_write_ptr)};
#endif
  return {};
}
inline void fill_output_room([[maybe_unused]] std::FILE* stream,
                             [[maybe_unused]] std::size_t count) {
#ifdef LUMREX_GLIBC_STREAMS
  stream->_IO_write_ptr += count;
#endif
}

// True once ppm_init has seen -plain.
bool plain_output_requested();

// Reports a failed read or write of stream, naming the cause from errno.
[[noreturn]] void fail_reading(std::FILE* stream);
[[noreturn]] void fail_writing(std::FILE* stream);

// Reports a sample above maxval, read or about to be written: `sample` is
// its digits, which in plain input may be more than any integer holds.
[[noreturn]] void fail_above_maxval(std::string_view sample, pixval maxval);
// The same for the first sample above maxval in samples, which has one.
[[noreturn]] void fail_first_above_maxval(std::span<const pixval> samples, pixval maxval);

// Windows only, in windows/startup.cc: puts the standard streams and the
// default for files opened later into binary mode; the name that messages
// give the program started by `path`.
void start_windows_process();
std::string windows_program_name(std::string_view path);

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
