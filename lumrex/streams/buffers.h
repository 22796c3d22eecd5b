// The library's buffers: the piece that rows are converted through, and the
// standard streams' buffers (buffers.cc).

#ifndef LUMREX_STREAMS_BUFFERS_H_
#define LUMREX_STREAMS_BUFFERS_H_

#include <cstddef>
#include <cstdint>
#include <span>

// The sizes below are build settings: the fuzzers build the library with
// pieces and buffers of tens of bytes, so that short inputs cross every
// boundary many times.
#ifndef LUMREX_PIECE_BYTES
#define LUMREX_PIECE_BYTES (1 << 16)
#endif
#ifndef LUMREX_STREAM_BUFFER_BYTES
#define LUMREX_STREAM_BUFFER_BYTES (1 << 17)
#endif

namespace lumrex {

// Rows are converted to and from bytes in a buffer of this size, a piece at
// a time, so that a row of any width costs no memory beyond the caller's.
// A piece holds at least one pixel of any form and one plain sample with
// its separators.
constexpr std::size_t kPieceBytes = LUMREX_PIECE_BYTES;
static_assert(kPieceBytes >= 16, "a piece holds a pixel and a plain sample");
static_assert(kPieceBytes <= SIZE_MAX / 8, "a piece's bits, one PBM pixel each, fit in a size_t");

// That buffer, shared by the readers and the writers: each call is done
// with it before it returns.
std::span<std::uint8_t, kPieceBytes> piece_buffer();

// Standard input and output get stdio buffers of this size instead of the
// default of one page: fewer and larger reads and writes keep the rows
// flowing through a pipe at close to the speed of a plain copy.
constexpr std::size_t kStreamBufferBytes = LUMREX_STREAM_BUFFER_BYTES;

// Gives standard input, and standard output unless it is a terminal,
// buffers of kStreamBufferBytes, and a pipe on standard output room for
// two. Called once, before the program reads or writes anything.
void enlarge_standard_buffers();

}  // namespace lumrex

#endif  // LUMREX_STREAMS_BUFFERS_H_
