// The plain reader's blocks and their parts, in every kernel that the build
// has and the processor runs, built for each level of the processor,
// against the C library's character classes and number reading. What the
// kernels get wrong comes back as text, one line a fault; nothing when all
// is right. Used by the library's tests, and on its own where there is no
// GoogleTest (WebAssembly).

#ifndef LUMREX_TESTS_PLAIN_BLOCK_CHECKS_H_
#define LUMREX_TESTS_PLAIN_BLOCK_CHECKS_H_

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "levels.h"
#include "plain/blocks/plain_blocks.h"

namespace lumrex_testing {

using lumrex::PlainBlock;
using lumrex::TextClasses;

// The parts of each narrow kernel that the build has.
struct NarrowParts {
  const char* name;
  TextClasses (*classify_text)(const std::uint8_t*);
  unsigned (*four_digit_group_values)(const std::uint64_t*, std::uint32_t*, pixval);
  unsigned (*four_short_group_values)(const std::uint32_t*, std::uint32_t*, pixval);
  void (*spread_grey)(std::span<const std::uint32_t>, pixval*);
};

template <typename Kernel>
NarrowParts narrow_parts(const char* name) {
  return {name, Kernel::classify_text, Kernel::four_digit_group_values,
          Kernel::four_short_group_values, Kernel::spread_grey};
}

inline std::vector<NarrowParts> all_narrow_parts() {
  std::vector<NarrowParts> kernels = {narrow_parts<lumrex::SwarKernel>("swar")};
#if LUMREX_SSE2_BASELINE
  kernels.push_back(narrow_parts<lumrex::Sse2Kernel>("sse2"));
#endif
#if LUMREX_WASM_SIMD128
  kernels.push_back(narrow_parts<lumrex::Simd128Kernel>("simd128"));
#endif
  return kernels;
}

// Each kernel that the build has and this processor runs, at each level
// that its blocks are built for.
struct KernelBuild {
  std::string name;
  lumrex::Level level;
  PlainBlock (*colour)(const std::uint8_t*, std::size_t, pixval, std::uint32_t*);
  PlainBlock (*grey)(const std::uint8_t*, std::size_t, pixval, pixval*);
};

inline std::vector<KernelBuild> runnable_kernels() {
  using lumrex::Level;
  std::vector<KernelBuild> kernels;
  for (const Level level : processor_levels()) {
    if (level == Level::kAvx512Vbmi2) break;
    const std::string at = " at " + level_name(level);
    kernels.push_back(
        {"swar" + at, level, lumrex::SwarKernel::parse, lumrex::SwarKernel::parse_grey});
#if LUMREX_SSE2_BASELINE
    kernels.push_back(
        {"sse2" + at, level, lumrex::Sse2Kernel::parse, lumrex::Sse2Kernel::parse_grey});
#endif
#if LUMREX_WASM_SIMD128
    kernels.push_back(
        {"simd128" + at, level, lumrex::Simd128Kernel::parse, lumrex::Simd128Kernel::parse_grey});
#endif
  }
#if LUMREX_X86_64_LEVELS
  if (processor_levels().back() == Level::kAvx512Vbmi2)
    kernels.push_back({"avx512_vbmi2", Level::kAvx512Vbmi2, lumrex::Avx512Vbmi2Kernel::parse,
                       lumrex::Avx512Vbmi2Kernel::parse_grey});
#endif
  return kernels;
}

// The faults found, the first few of them in full.
class PlainBlockFaults {
 public:
  void add(const std::string& fault) {
    if (faults_.size() < 20) faults_.push_back(fault);
  }
  bool any() const { return !faults_.empty(); }
  std::vector<std::string> take() { return std::move(faults_); }

 private:
  std::vector<std::string> faults_;
};

template <typename Value>
std::string listed(const std::vector<Value>& values) {
  std::string text = "{";
  for (const Value value : values) text += (text.size() > 1 ? ", " : "") + std::to_string(value);
  return text + "}";
}

// Over the 256 offsets, each of the 64 positions takes every byte value.
inline std::vector<std::string> classify_text_faults() {
  PlainBlockFaults faults;
  for (int offset = 0; offset < 256; ++offset) {
    std::uint8_t bytes[64];
    TextClasses expected{0, 0};
    for (int i = 0; i < 64; ++i) {
      bytes[i] = static_cast<std::uint8_t>(i * 67 + offset);
      expected.digits |= std::uint64_t{std::isdigit(bytes[i]) != 0} << i;
      expected.spaces |= std::uint64_t{std::isspace(bytes[i]) != 0} << i;
    }
    for (const NarrowParts& kernel : all_narrow_parts()) {
      const TextClasses found = kernel.classify_text(bytes);
      if (found.digits != expected.digits || found.spaces != expected.spaces)
        faults.add(std::string(kernel.name) + ": classes at offset " + std::to_string(offset));
    }
  }
  return faults.take();
}

// A number's text in the kernel the blocks hand over: digit values from the top
// byte down, zeros below.
inline std::uint64_t group_of(const std::string& text) {
  std::uint64_t group = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    group |= std::uint64_t(text[i] - '0') << 8 * (8 - text.size() + i);
  return group;
}

// Random numbers of one to max_digits digits, four at a time, as groups of
// type Group (the top bytes of group_of), summed by each kernel's part;
// each must give strtoul's values and flag those above maxval.
template <typename Group>
std::vector<std::string> group_value_faults(unsigned seed, int max_digits, pixval largest_maxval,
                                            unsigned (*NarrowParts::*part)(const Group*,
                                                                           std::uint32_t*,
                                                                           pixval)) {
  PlainBlockFaults faults;
  std::mt19937 rng(seed);
  for (int round = 0; round < 2000; ++round) {
    Group groups[4];
    std::uint32_t expected[4];
    std::string texts;
    for (int k = 0; k < 4; ++k) {
      const int digits = 1 + static_cast<int>(rng() % max_digits);
      std::string text;
      for (int d = 0; d < digits; ++d) text += static_cast<char>('0' + rng() % 10);
      groups[k] = static_cast<Group>(group_of(text) >> (64 - 8 * sizeof(Group)));
      expected[k] = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
      texts += ' ' + text;
    }
    const pixval maxval = static_cast<pixval>(1 + rng() % largest_maxval);
    unsigned expected_above = 0;
    for (int k = 0; k < 4; ++k) expected_above |= unsigned{expected[k] > maxval} << k;
    for (const NarrowParts& kernel : all_narrow_parts()) {
      std::uint32_t values[4];
      const unsigned above = (kernel.*part)(groups, values, maxval);
      const std::vector<std::uint32_t> found(values, values + 4);
      if (above != expected_above || found != std::vector<std::uint32_t>(expected, expected + 4))
        faults.add(std::string(kernel.name) + ":" + texts + " at maxval " + std::to_string(maxval) +
                   " gave " + listed(found) + ", above " + std::to_string(above));
    }
  }
  return faults.take();
}

inline std::vector<std::string> digit_group_value_faults() {
  return group_value_faults<std::uint64_t>(15, 8, 65535, &NarrowParts::four_digit_group_values);
}

inline std::vector<std::string> short_group_value_faults() {
  return group_value_faults<std::uint32_t>(16, 4, 10000, &NarrowParts::four_short_group_values);
}

inline std::vector<std::string> spread_grey_faults() {
  PlainBlockFaults faults;
  for (std::size_t count = 0; count <= 9; ++count) {
    std::vector<std::uint32_t> values(count);
    std::vector<pixval> expected(3 * count + 4, 12345);
    for (std::size_t i = 0; i < count; ++i) {
      values[i] = static_cast<std::uint32_t>(1000 + i);
      expected[3 * i] = expected[3 * i + 1] = expected[3 * i + 2] = values[i];
    }
    for (const NarrowParts& kernel : all_narrow_parts()) {
      std::vector<pixval> out(3 * count + 4, 12345);
      kernel.spread_grey(values, out.data());
      if (out != expected)
        faults.add(std::string(kernel.name) + ": " + std::to_string(count) + " grey values gave " +
                   listed(out));
    }
  }
  return faults.take();
}

// What a block of 64 bytes of text should give, worked out a character at a
// time: the numbers from the start, each after white space, ended by white
// space inside the 64 bytes, of at most eight digits and at most maxval.
struct ExpectedBlock {
  std::vector<std::uint32_t> values;
  std::size_t taken = 0;
};
inline ExpectedBlock expected_block(const std::uint8_t* text, std::size_t most, pixval maxval) {
  ExpectedBlock block;
  std::size_t i = 0;
  while (i < 64 && std::isspace(text[i])) ++i;
  block.taken = i;
  while (block.values.size() < most && i < 64 && std::isdigit(text[i])) {
    std::size_t end = i;
    while (end < 64 && std::isdigit(text[end])) ++end;
    if (end == 64 || !std::isspace(text[end]) || end - i > 8) break;
    const std::string digits(text + i, text + end);
    const auto value = static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
    if (value > maxval) break;
    block.values.push_back(value);
    block.taken = end + 1;
    for (i = end + 1; i < 64 && std::isspace(text[i]);) ++i;
  }
  return block;
}

// Text of numbers with one to ten digits (leading zeros too), one to three
// of the six white-space characters between them, and now and then a
// comment's '#' or a stray letter.
inline std::vector<std::uint8_t> random_plain_text(std::mt19937& rng) {
  static const char kSpaces[] = " \t\n\v\f\r";
  std::vector<std::uint8_t> text;
  while (text.size() < 80) {
    const unsigned pick = rng() % 40;
    if (pick == 0) text.push_back('#');
    if (pick == 1) text.push_back('x');
    const unsigned digits = pick < 20 ? 1 + rng() % 3 : 1 + rng() % (pick < 38 ? 5 : 10);
    for (unsigned d = 0; d < digits; ++d)
      text.push_back(static_cast<std::uint8_t>('0' + rng() % 10));
    for (unsigned s = 0; s <= (rng() % 8 == 0 ? rng() % 3 : 0); ++s)
      text.push_back(static_cast<std::uint8_t>(kSpaces[rng() % 6]));
  }
  return text;
}

// Every kernel's block, colour and grey, on text of at least 72 bytes against
// the reading above.
inline void check_blocks(PlainBlockFaults& faults, const std::vector<KernelBuild>& kernels,
                         const std::vector<std::uint8_t>& text, std::size_t most, pixval maxval) {
  const ExpectedBlock expected = expected_block(text.data(), most, maxval);
  std::vector<std::uint32_t> expected_grey;
  for (const std::uint32_t value : expected.values)
    expected_grey.insert(expected_grey.end(), 3, value);
  const std::string where = "text \"" + std::string(text.begin(), text.begin() + 64) + "\", most " +
                            std::to_string(most) + ", maxval " + std::to_string(maxval);
  for (const KernelBuild& kernel : kernels) {
    const AtLevel at(kernel.level);
    std::uint32_t values[32];
    const PlainBlock colour = kernel.colour(text.data(), most, maxval, values);
    pixval samples[96];
    const PlainBlock grey = kernel.grey(text.data(), most, maxval, samples);
    const std::vector<std::uint32_t> found(values, values + colour.numbers);
    if (colour.taken != expected.taken || found != expected.values)
      faults.add(kernel.name + ": " + where + ": took " + std::to_string(colour.taken) +
                 " bytes, " + listed(found) + ", not " + std::to_string(expected.taken) + ", " +
                 listed(expected.values));
    const std::vector<pixval> found_grey(samples, samples + 3 * grey.numbers);
    if (grey.taken != expected.taken || found_grey != expected_grey)
      faults.add(kernel.name + ", grey: " + where + ": took " + std::to_string(grey.taken) +
                 " bytes, " + listed(found_grey));
  }
}

// Random text at every row length left and maxvals from 1 to 65535.
inline std::vector<std::string> random_block_faults() {
  PlainBlockFaults faults;
  const std::vector<KernelBuild> kernels = runnable_kernels();
  std::mt19937 rng(17);
  for (int round = 0; round < 20000 && !faults.any(); ++round) {
    const std::vector<std::uint8_t> text = random_plain_text(rng);
    const std::size_t most = rng() % 34;
    const pixval maxvals[] = {1, 9, 255, 999, 9999, 65535};
    const pixval maxval = round % 7 == 0 ? 1 + rng() % 65535 : maxvals[rng() % 6];
    check_blocks(faults, kernels, text, most, maxval);
  }
  return faults.take();
}

// Each byte value in turn at each of the 64 positions of "1 1 1 ...", where
// it stands for a digit or for the blank between two: a byte that a kernel
// takes for a digit, white space or neither, wrongly, changes the numbers
// or where the block ends.
inline std::vector<std::string> byte_value_block_faults() {
  PlainBlockFaults faults;
  const std::vector<KernelBuild> kernels = runnable_kernels();
  std::vector<std::uint8_t> ones;
  while (ones.size() < 72) ones.insert(ones.end(), {'1', ' '});
  for (int position = 0; position < 64 && !faults.any(); ++position) {
    for (int value = 0; value < 256 && !faults.any(); ++value) {
      std::vector<std::uint8_t> text = ones;
      text[position] = static_cast<std::uint8_t>(value);
      check_blocks(faults, kernels, text, 32, 255);
    }
  }
  return faults.take();
}

// Every pattern of digits and blanks over 13 bytes, at the start of the
// block and where it reaches the block's end, among numbers on both sides:
// runs of one digit to thirteen, one blank or several between them, in every
// place that a kernel may look at as a unit.
inline std::vector<std::string> digit_pattern_block_faults() {
  PlainBlockFaults faults;
  const std::vector<KernelBuild> kernels = runnable_kernels();
  constexpr int kPatternBytes = 13;
  for (const std::size_t offset :
       {std::size_t{0}, std::size_t{5}, std::size_t{64 - kPatternBytes}}) {
    for (int pattern = 0; pattern < 1 << kPatternBytes && !faults.any(); ++pattern) {
      std::vector<std::uint8_t> text;
      while (text.size() < offset) text.insert(text.end(), {'4', '2', ' '});
      text.resize(offset);
      if (offset > 0) text.back() = '\n';
      for (int i = 0; i < kPatternBytes; ++i)
        text.push_back(pattern >> i & 1 ? static_cast<std::uint8_t>('0' + (7 * i + pattern) % 10)
                                        : ' ');
      while (text.size() < 72) text.insert(text.end(), {' ', '7'});
      check_blocks(faults, kernels, text, 32, pattern % 3 == 0 ? 65535 : 999);
    }
  }
  return faults.take();
}

// Every check above, for a build without GoogleTest.
inline std::vector<std::string> plain_block_faults() {
  std::vector<std::string> faults;
  for (std::vector<std::string> found :
       {classify_text_faults(), digit_group_value_faults(), short_group_value_faults(),
        spread_grey_faults(), random_block_faults(), byte_value_block_faults(),
        digit_pattern_block_faults()})
    faults.insert(faults.end(), found.begin(), found.end());
  return faults;
}

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_PLAIN_BLOCK_CHECKS_H_
