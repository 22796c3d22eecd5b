// How the library reads and writes through stdio, as the C library allows:
// the one place that asks which C library this is. What each gets:
//
//   glibc: reads and writes of many bytes and single characters that
//     skip the stream's lock, and both the bytes that a stream has read
//     ahead and the room left in its output buffer, which glibc's own
//     getc_unlocked and putc_unlocked macros take and fill through the
//     same pointers.
//   musl, and WASI's C library, which is musl's: what a stream has read
//     ahead, through __freadptr.
//   Windows' C runtime, any other C library, and a build with
//     LUMREX_PORTABLE_STREAMS (which the tests use to run this access on
//     glibc): standard stdio.
// Single characters skip the lock everywhere (read_char, platform.h).
//
// Where a stream's buffer cannot be seen, rows are converted through the
// library's piece: one copy more than where they are converted in the
// buffer, and a call to the C library per piece, never per byte.

#ifndef LUMREX_PLATFORM_STDIO_ACCESS_H_
#define LUMREX_PLATFORM_STDIO_ACCESS_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

#include "platform/platform.h"

#if defined(LUMREX_PORTABLE_STREAMS)
// standard stdio alone
#elif defined(__GLIBC__) && !defined(__UCLIBC__)
#define LUMREX_GLIBC_STREAMS
#elif defined(__wasi__) || (defined(__linux__) && !defined(__BIONIC__) && !defined(__UCLIBC__))
// musl names itself with no macro: on Linux it is the C library that is
// neither glibc, bionic nor uClibc.
#define LUMREX_MUSL_STREAMS
#include <stdio_ext.h>
#endif

namespace lumrex {

// Reads or writes count bytes, as fread and fwrite do.
inline std::size_t read_bytes(std::uint8_t* bytes, std::size_t count, std::FILE* stream) {
#if defined(LUMREX_GLIBC_STREAMS)
  return fread_unlocked(bytes, 1, count, stream);
#else
  return std::fread(bytes, 1, count, stream);
#endif
}
inline std::size_t write_bytes(const std::uint8_t* bytes, std::size_t count, std::FILE* stream) {
#if defined(LUMREX_GLIBC_STREAMS)
  return fwrite_unlocked(bytes, 1, count, stream);
#else
  return std::fwrite(bytes, 1, count, stream);
#endif
}

// The bytes that stream has read ahead and not yet handed out, and the free
// room in its output buffer, where the C library lets them be seen; empty
// elsewhere. Raw rows are converted there directly, which saves copying
// every row through the piece, much of what a raw row costs, and more
// under WASI, whose memcpy is not vectorised (docs/performance.md).
inline std::span<const std::uint8_t> read_ahead([[maybe_unused]] std::FILE* stream) {
#if defined(LUMREX_GLIBC_STREAMS)
  if (stream->_IO_read_ptr < stream->_IO_read_end)
    return {reinterpret_cast<const std::uint8_t*>(stream->_IO_read_ptr),
            static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr)};
#elif defined(LUMREX_MUSL_STREAMS)
  std::size_t count = 0;
  if (const char* ahead = __freadptr(stream, &count); ahead != nullptr)
    return {reinterpret_cast<const std::uint8_t*>(ahead), count};
#endif
  return {};
}
// Whether read_ahead shows what a stream has read ahead, with this C
// library.
#if defined(LUMREX_GLIBC_STREAMS) || defined(LUMREX_MUSL_STREAMS)
constexpr bool kReadAheadShown = true;
#else
constexpr bool kReadAheadShown = false;
#endif

// Hands out the first count bytes of read_ahead(stream).
inline void take_read_ahead([[maybe_unused]] std::FILE* stream,
                            [[maybe_unused]] std::size_t count) {
#if defined(LUMREX_GLIBC_STREAMS)
  stream->_IO_read_ptr += count;
#elif defined(LUMREX_MUSL_STREAMS)
  __freadptrinc(stream, count);
#endif
}

inline std::span<std::uint8_t> output_room([[maybe_unused]] std::FILE* stream) {
#if defined(LUMREX_GLIBC_STREAMS)
  if (stream->_IO_write_ptr < stream->_IO_write_end)
    return {reinterpret_cast<std::uint8_t*>(stream->_IO_write_ptr),
            static_cast<std::size_t>(stream->_IO_write_end - stream->_IO_write_ptr)};
#endif
  return {};
}
// Counts the first count bytes of output_room(stream) as written.
inline void fill_output_room([[maybe_unused]] std::FILE* stream,
                             [[maybe_unused]] std::size_t count) {
#if defined(LUMREX_GLIBC_STREAMS)
  stream->_IO_write_ptr += count;
#endif
}

}  // namespace lumrex

#endif  // LUMREX_PLATFORM_STDIO_ACCESS_H_
