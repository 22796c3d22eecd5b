// Plain text's samples parsed 64 bytes at a time: the run that the reader
// takes wherever its text holds 72 bytes, in a form for each instruction set
// that has one, and the choice among them.

#ifndef LUMREX_PLAIN_RUNS_H_
#define LUMREX_PLAIN_RUNS_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "lumrex/lumrex.h"

// The forms a build has. The eight-byte form is built everywhere; SSE2's
// where the compiler may take SSE2 for granted (x86-64); the wide one,
// for processors with AVX-512's byte permutes and compresses, on x86-64
// where the compiler can build a function for them alone.
#if defined(__SSE2__)
#define LUMREX_SSE2_RUNS 1
#else
#define LUMREX_SSE2_RUNS 0
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(LUMREX_PORTABLE_PATHS)
#define LUMREX_WIDE_RUNS 1
#else
#define LUMREX_WIDE_RUNS 0
#endif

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
struct PlainRun {
  std::size_t numbers;
  std::size_t taken;
};
PlainRun parse_plain_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                         std::uint32_t* values);
// The same for grey samples, each value written three times to samples,
// which has room for 96.
PlainRun parse_plain_grey_run(const std::uint8_t* text, std::size_t most, pixval maxval,
                              pixval* samples);

// True where the two above take the wide form: chosen once, when the
// library starts, from what the processor has.
bool wide_plain_runs();

// A narrow form of the runs: 16 or 8 bytes at a time, made of an
// instruction set's Steps (see plain_run_steps.h), with each step on its
// own for the tests.
template <typename Steps>
struct NarrowRuns {
  // The classes of 64 bytes of text. Reads exactly 64 bytes.
  static TextClasses classify_text(const std::uint8_t* bytes);
  // Four numbers of one to eight digits, one in each word of groups: its
  // digits' values (0 to 9) fill the top bytes, the last digit in the top
  // one, and zeros the bytes below, so that the word's bytes from the
  // lowest up read as the number with leading zeros. Their values go to
  // values; returns a mask of those above maxval, bit i for values[i].
  static unsigned four_digit_group_values(const std::uint64_t* groups, std::uint32_t* values,
                                          pixval maxval);
  // The same for numbers of one to four digits in four bytes each.
  static unsigned four_short_group_values(const std::uint32_t* groups, std::uint32_t* values,
                                          pixval maxval);
  // Grey samples, each value three times: out has room for 3 * values.size().
  static void spread_grey(std::span<const std::uint32_t> values, pixval* out);
  // parse_plain_run and parse_plain_grey_run in this form.
  static PlainRun parse(const std::uint8_t* text, std::size_t most, pixval maxval,
                        std::uint32_t* values);
  static PlainRun parse_grey(const std::uint8_t* text, std::size_t most, pixval maxval,
                             pixval* samples);
};

// Eight bytes at a time in general-purpose registers, for every processor
// (plain_words.cc).
struct WordSteps;
using WordRuns = NarrowRuns<WordSteps>;
#if LUMREX_SSE2_RUNS
// Sixteen bytes a comparison and four numbers a vector (plain_sse2.cc).
struct Sse2Steps;
using Sse2Runs = NarrowRuns<Sse2Steps>;
#endif

// The narrow form that every processor the build is for can run.
#if LUMREX_SSE2_RUNS
using BaselineRuns = Sse2Runs;
#else
using BaselineRuns = WordRuns;
#endif

#if LUMREX_WIDE_RUNS
// All 64 bytes in one vector, with AVX-512 VBMI2: only where
// wide_plain_runs() is true (plain_avx512_vbmi2.cc).
struct WideRuns {
  static PlainRun parse(const std::uint8_t* text, std::size_t most, pixval maxval,
                        std::uint32_t* values);
  static PlainRun parse_grey(const std::uint8_t* text, std::size_t most, pixval maxval,
                             pixval* samples);
};
#endif

}  // namespace lumrex

#endif  // LUMREX_PLAIN_RUNS_H_
