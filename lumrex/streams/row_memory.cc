// The rows that a program reads into and writes from.

#include <cstddef>
#include <new>
#include <optional>

#include "lumrex/lumrex.h"
#include "streams/sizes.h"

namespace {

// A cache line on the processors the row loops are built for.
constexpr std::align_val_t kRowAlignment{64};

}  // namespace

void* pm_allocrow(int cols, int size) {
  if (cols < 0 || size <= 0)
    pm_error("cannot allocate a row of %d elements of %d bytes", cols, size);
  // A row starts on a cache line, so that where the heap happens to put it
  // does not split the row loops' vector loads across two lines. An empty
  // row still gets room, since no room would read as a failure. The size
  // is rounded up to the alignment here, where the rounding is checked:
  // the aligned operator new rounds it up too, and leaves a multiple alone.
  const std::optional<std::size_t> bytes = lumrex::block_bytes<std::size_t>(
      cols == 0 ? 1 : static_cast<std::size_t>(cols), static_cast<std::size_t>(size),
      static_cast<std::size_t>(kRowAlignment));
  if (!bytes) pm_error("cannot allocate a row of %d elements of %d bytes: too large", cols, size);
  void* row = ::operator new(bytes.value(), kRowAlignment, std::nothrow);
  if (row == nullptr)
    pm_error("out of memory allocating a row of %d elements of %d bytes", cols, size);
  return row;
}

void pm_freerow(void* row) { ::operator delete(row, kRowAlignment); }
