// The rows that a program reads into and writes from.

#include <cstddef>
#include <cstdint>
#include <new>

#include "lumrex/lumrex.h"

namespace {

// A cache line on the processors the row loops are built for.
constexpr std::align_val_t kRowAlignment{64};

}  // namespace

void* pm_allocrow(int cols, int size) {
  if (cols < 0 || size <= 0)
    pm_error("cannot allocate a row of %d elements of %d bytes", cols, size);
  const auto count = static_cast<std::size_t>(cols);
  const auto element = static_cast<std::size_t>(size);
  if (count > SIZE_MAX / element)
    pm_error("cannot allocate a row of %d elements of %d bytes: too large", cols, size);
  // A row starts on a cache line, so that where the heap happens to put it
  // does not split the row loops' vector loads across two lines. An empty
  // row still gets room, since no room would read as a failure.
  void* row = ::operator new(count == 0 ? 1 : count * element, kRowAlignment, std::nothrow);
  if (row == nullptr)
    pm_error("out of memory allocating a row of %d elements of %d bytes", cols, size);
  return row;
}

void pm_freerow(void* row) { ::operator delete(row, kRowAlignment); }
