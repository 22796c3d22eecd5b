// Sizes taken from an image's header, checked before any is used: a count
// of elements times their size, rounded up to an alignment, in size_t of
// any width.

#ifndef LUMREX_STREAMS_SIZES_H_
#define LUMREX_STREAMS_SIZES_H_

#include <concepts>
#include <cstddef>
#include <limits>
#include <optional>
#include <type_traits>

namespace lumrex {

// The bytes of a block of count elements of element bytes each, rounded up
// to a multiple of alignment (a power of two), or nothing where that passes
// the largest block: the largest signed value of Size, PTRDIFF_MAX for
// size_t. glibc and musl refuse larger blocks anyway, since a difference
// of two pointers into one would not fit in ptrdiff_t; and what any
// allocator adds to a block (its own rounding, an alignment, a header)
// then still fits in Size. Allocators that round a size up to the
// alignment leave a multiple of it as it is, so the rounding that could
// wrap is done, and checked, here. Size is a template parameter so that
// the tests can check the 32-bit result on a 64-bit machine too.
template <std::unsigned_integral Size>
constexpr std::optional<Size> block_bytes(Size count, Size element, Size alignment) {
  constexpr Size kLargest = std::numeric_limits<std::make_signed_t<Size>>::max();
  if (element != 0 && count > kLargest / element) return std::nullopt;
  const Size bytes = count * element;
  if (bytes > kLargest - (alignment - 1)) return std::nullopt;
  return (bytes + (alignment - 1)) & ~(alignment - 1);
}

}  // namespace lumrex

#endif  // LUMREX_STREAMS_SIZES_H_
