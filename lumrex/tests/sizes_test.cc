#include "streams/sizes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Wide enough for any product of two 64-bit sizes, so that the expected
// result is worked out without the wrapping under test.
__extension__ typedef unsigned __int128 Wide;

// count × element rounded up to alignment, when it is at most the largest
// signed value of Size.
template <typename Size>
std::optional<Size> expected_block(Wide count, Wide element, Wide alignment) {
  const Wide rounded = (count * element + alignment - 1) / alignment * alignment;
  if (rounded > static_cast<Wide>(std::numeric_limits<Size>::max() / 2)) return std::nullopt;
  return static_cast<Size>(rounded);
}

// Every count from an alignment below to just past each point where count ×
// element reaches half the range of Size (the largest block) or all of it
// (where Size wraps), for every element size up to eight rows of pixels:
// the raw pixels of every form, PAM's of one to eight bytes among them.
template <typename Size>
void sweep_thresholds() {
  constexpr unsigned kBits = std::numeric_limits<Size>::digits;
  for (const Wide limit : {Wide{1} << (kBits - 1), Wide{1} << kBits}) {
    for (Size element = 1; element <= 96; ++element) {
      for (const Size alignment : {Size{1}, Size{64}}) {
        const Wide threshold = limit / element;
        for (Wide count = threshold - 64; count <= threshold + 2; ++count) {
          if (count > std::numeric_limits<Size>::max()) break;
          const auto got = lumrex::block_bytes<Size>(static_cast<Size>(count), element, alignment);
          ASSERT_EQ(got, expected_block<Size>(count, element, alignment))
              << kBits << "-bit, " << static_cast<std::uint64_t>(count) << " x " << element
              << " aligned to " << alignment;
        }
      }
    }
  }
}

TEST(BlockBytes, NeverWrapAtAnyThresholdOfA32BitSize) { sweep_thresholds<std::uint32_t>(); }

TEST(BlockBytes, NeverWrapAtAnyThresholdOfA64BitSize) { sweep_thresholds<std::uint64_t>(); }

TEST(BlockBytes, RoundUpToTheAlignment) {
  EXPECT_EQ(lumrex::block_bytes<std::size_t>(0, 12, 64), 0u);
  EXPECT_EQ(lumrex::block_bytes<std::size_t>(1, 12, 64), 64u);
  EXPECT_EQ(lumrex::block_bytes<std::size_t>(16, 12, 64), 192u);
  EXPECT_EQ(lumrex::block_bytes<std::size_t>(17, 12, 64), 256u);
  EXPECT_EQ(lumrex::block_bytes<std::size_t>(5, 3, 1), 15u);
  // 4 bytes short of 2^32: rounded up in 32 bits after the product, it
  // would wrap to 0.
  EXPECT_EQ(lumrex::block_bytes<std::uint32_t>(357913941, 12, 64), std::nullopt);
}

}  // namespace
