// Plain text's samples parsed a block of 64 bytes at a time, as the reader
// does wherever its text holds 72 bytes: in a kernel for each instruction
// set that has one, and the choice among them (plain_blocks.cc).

#ifndef LUMREX_PLAIN_BLOCKS_PLAIN_BLOCKS_H_
#define LUMREX_PLAIN_BLOCKS_PLAIN_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "lumrex/instruction_sets.h"
#include "lumrex/lumrex.h"

// The kernels a build has (lumrex/instruction_sets.h decides): the
// eight-byte one everywhere; SSE2's where the compiler may take SSE2 for
// granted, and SIMD128's where it may take WebAssembly's vectors; the
// wide one, for processors with AVX-512's byte permutes and compresses,
// where the build offers the x86-64 levels.

namespace lumrex {

// Which of 64 bytes of plain text are digits and which white space: bit i
// stands for bytes[i].
struct TextClasses {
  std::uint64_t digits;
  std::uint64_t spaces;
};

// The plain samples at the start of 64 bytes of text that white space ends
// inside them, before any byte that is neither a digit nor white space: at
// most `most` of them, and none from the first of more than eight digits
// or above maxval on. Their values go to values, which has room for 32;
// taken counts the bytes through the white space after the last, or, when
// there is none, the leading white space. Reads 72 bytes of text.
struct PlainBlock {
  std::size_t numbers;
  std::size_t taken;
};
PlainBlock parse_plain_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                             std::uint32_t* values);
// The same for grey samples, each value written three times to samples,
// which has room for 96.
PlainBlock parse_plain_grey_block(const std::uint8_t* text, std::size_t most, pixval maxval,
                                  pixval* samples);

// A kernel's parse_plain_block and parse_plain_grey_block, built for one
// level.
struct BlockParsers {
  PlainBlock (*colour)(const std::uint8_t* text, std::size_t most, pixval maxval,
                       std::uint32_t* values);
  PlainBlock (*grey)(const std::uint8_t* text, std::size_t most, pixval maxval, pixval* samples);
};

// A narrow kernel: 16 or 8 bytes at a time, made of an instruction set's
// Parts (see narrow_block.h), with each part on its own, so that the tests
// hold each to its own promise.
template <typename Parts>
struct NarrowKernel {
  // The classes of 64 bytes of text. Reads exactly 64 bytes.
  static TextClasses classify_text(const std::uint8_t* bytes);
  // Four numbers of one to eight digits, one in each element of groups: its
  // digits' values (0 to 9) fill the top bytes, the last digit in the top
  // one, and zeros the bytes below, so that the element's bytes from the
  // lowest up read as the number with leading zeros. Their values go to
  // values; returns a mask of those above maxval, bit i for values[i].
  static unsigned four_digit_group_values(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval);
  // The same for numbers of one to four digits in four bytes each.
  static unsigned four_short_group_values(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval);
  // Grey samples, each value three times: out has room for 3 * values.size().
  static void spread_grey(std::span<const std::uint32_t> values, pixval* out);
  // parse_plain_block and parse_plain_grey_block in this kernel, built for
  // the level that processor_level() says now.
  static PlainBlock parse(const std::uint8_t* text, std::size_t most, pixval maxval,
                          std::uint32_t* values);
  static PlainBlock parse_grey(const std::uint8_t* text, std::size_t most, pixval maxval,
                               pixval* samples);
  // The same built for a level, which the processor must have.
  static BlockParsers built_for(Level level);
};

// Eight bytes at a time in general-purpose registers, for every processor
// (swar.cc, for SIMD within a register).
struct SwarParts;
using SwarKernel = NarrowKernel<SwarParts>;
#if LUMREX_SSE2_BASELINE
// Sixteen bytes a comparison and four numbers a vector (sse2.cc).
struct Sse2Parts;
using Sse2Kernel = NarrowKernel<Sse2Parts>;
#endif
#if LUMREX_WASM_SIMD128
// The same in WebAssembly's 128-bit vectors, with numbers of up to four
// digits gathered by a table's byte shuffles (simd128.cc).
struct Simd128Parts;
using Simd128Kernel = NarrowKernel<Simd128Parts>;
#endif

// The narrow kernel of the build: the one that every processor the build
// is for can run, which on_processor builds for each level.
#if LUMREX_SSE2_BASELINE
using BuildKernel = Sse2Kernel;
#elif LUMREX_WASM_SIMD128
using BuildKernel = Simd128Kernel;
#else
using BuildKernel = SwarKernel;
#endif

#if LUMREX_X86_64_LEVELS
// All 64 bytes in one vector, with AVX-512 VBMI2: only where the
// processor's level is Level::kAvx512Vbmi2 (avx512_vbmi2.cc).
struct Avx512Vbmi2Kernel {
  static PlainBlock parse(const std::uint8_t* text, std::size_t most, pixval maxval,
                          std::uint32_t* values);
  static PlainBlock parse_grey(const std::uint8_t* text, std::size_t most, pixval maxval,
                               pixval* samples);
};
#endif

}  // namespace lumrex

#endif  // LUMREX_PLAIN_BLOCKS_PLAIN_BLOCKS_H_
