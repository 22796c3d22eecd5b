// Reading the plain forms' rows: the samples parsed in blocks of 64 bytes
// wherever the text holds them, and a byte at a time elsewhere.

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "forms/text.h"
#include "plain/blocks/plain_blocks.h"
#include "plain/plain_rows.h"
#include "platform/stdio_access.h"
#include "report/failures.h"
#include "streams/buffers.h"

namespace lumrex {

namespace {

[[noreturn]] void fail_plain_character(int c) {
  if (c == EOF) fail_truncated();
  if (std::isprint(c)) pm_error("bad plain image data: '%c' where a sample should be", c);
  pm_error("bad plain image data: byte 0x%02x where a sample should be", c);
}

// The classes of the bytes in plain data, for the text parsed a byte at a
// time.
enum class CharClass : std::uint8_t { kOther, kDigit, kSpace, kHash };
constexpr std::array<CharClass, 256> kCharClasses = [] {
  std::array<CharClass, 256> classes{};
  for (int c = '0'; c <= '9'; ++c) classes[c] = CharClass::kDigit;
  for (const int c : {' ', '\t', '\n', '\v', '\f', '\r'}) classes[c] = CharClass::kSpace;
  classes['#'] = CharClass::kHash;
  return classes;
}();

// A block classifies 64 bytes at once and reads eight from each number's
// first digit, which lies at most at the 64th byte.
constexpr std::ptrdiff_t kBlockReach = 64 + 8;

// A plain row parsed from spans of text that may cut it anywhere: the
// samples found so far, and whether the text stands in the white space
// before a sample, in a comment or in a number.
class PlainRowParser {
 public:
  PlainRowParser(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels)
      : stream_(stream),
        samples_(samples),
        count_(samples.size() / 3 * static_cast<std::size_t>(channels)),
        maxval_(maxval),
        channels_(channels) {}

  bool complete() const { return done_ == count_; }

  // Parses text and returns the bytes it takes: all of them, unless the
  // row ends first, after its last sample and the one white-space
  // character that follows it. `read_ahead` says the text is still in the
  // stream's buffer, for the caller to take.
  std::size_t parse(std::span<const std::uint8_t> text, bool read_ahead) {
    return parse_leaving(text, read_ahead, 0);
  }

  // The same, but leaving the last bytes of text that are too few for a
  // block: with more text after them, they make one.
  std::size_t parse_blocks(std::span<const std::uint8_t> text) {
    return parse_leaving(text, false, kBlockReach - 1);
  }

  // The input has ended: this ends a number, and anywhere else cuts the row
  // short.
  void end_input();

  // The fewest bytes that the samples still to come take, a digit each and
  // a separator between two, up to `most`: text no longer than this cannot
  // reach past the row's last digit.
  std::size_t sure_reach(std::size_t most) const;

 private:
  enum class At { kSeparator, kComment, kNumber };
  std::size_t parse_leaving(std::span<const std::uint8_t> text, bool read_ahead, std::size_t leave);
  void put(std::uint32_t value);
  const std::uint8_t* parse_number(const std::uint8_t* p, const std::uint8_t* end);
  std::size_t parse_block(const std::uint8_t* p);
  std::size_t parse_last_block(const std::uint8_t* p);
  [[noreturn]] void fail_sample_above_maxval(const std::uint8_t* p, const std::uint8_t* end);

  std::FILE* stream_;
  std::span<pixval> samples_;
  std::size_t count_;
  pixval maxval_;
  int channels_;
  std::size_t done_ = 0;
  At at_ = At::kSeparator;
  std::uint64_t value_ = 0;
  // The bytes of the text being parsed that the stream has not handed out.
  std::size_t unread_ = 0;
};

std::size_t PlainRowParser::parse_leaving(std::span<const std::uint8_t> text, bool read_ahead,
                                          std::size_t leave) {
  unread_ = read_ahead ? text.size() : 0;
  const std::uint8_t* p = text.data();
  const std::uint8_t* const end = p + text.size();
  while (static_cast<std::size_t>(end - p) > leave && !complete()) {
    if (at_ == At::kNumber) {
      p = parse_number(p, end);
    } else if (at_ == At::kComment) {
      p = std::find_if(p, end, [](std::uint8_t c) { return c == '\n' || c == '\r'; });
      if (p < end) at_ = At::kSeparator;
    } else if (const std::size_t taken = end - p >= kBlockReach ? parse_block(p) : 0; taken > 0) {
      p += taken;
    } else {
      switch (kCharClasses[*p]) {
        case CharClass::kSpace:
          ++p;
          break;
        case CharClass::kHash:
          at_ = At::kComment;
          ++p;
          break;
        case CharClass::kDigit:
          at_ = At::kNumber;
          value_ = 0;
          break;
        case CharClass::kOther:
          fail_plain_character(*p);
      }
    }
  }
  return static_cast<std::size_t>(p - text.data());
}

const std::uint8_t* PlainRowParser::parse_number(const std::uint8_t* p, const std::uint8_t* end) {
  for (; p < end && is_digit(*p); ++p) {
    value_ = value_ * 10 + (*p - '0');
    if (value_ > maxval_) fail_sample_above_maxval(p + 1, end);
  }
  if (p == end) return p;
  put(static_cast<std::uint32_t>(value_));
  at_ = At::kSeparator;
  // Any other character that ends a sample is left for the separator state,
  // which refuses all but a comment, or, after the row, in the stream.
  if (complete() && is_space(*p)) ++p;
  return p;
}

// Takes the samples that a block finds in the 64 bytes at p, straight into
// the row where it has room for all that a block may find.
std::size_t PlainRowParser::parse_block(const std::uint8_t* p) {
  const std::size_t left = count_ - done_;
  if (left < 32) return parse_last_block(p);
  const PlainBlock block =
      channels_ == 3 ? parse_plain_block(p, left, maxval_, samples_.data() + done_)
                     : parse_plain_grey_block(p, left, maxval_, samples_.data() + 3 * done_);
  done_ += block.numbers;
  return block.taken;
}

// Near the row's end, through room for a whole block: kept out of
// parse_block, which the other blocks then take without setting up this
// one's frame.
[[gnu::noinline]] std::size_t PlainRowParser::parse_last_block(const std::uint8_t* p) {
  std::uint32_t values[32];
  const PlainBlock block = parse_plain_block(p, count_ - done_, maxval_, values);
  pixval* const out = samples_.data() + (channels_ == 3 ? done_ : 3 * done_);
  if (channels_ == 3) {
    std::copy_n(values, block.numbers, out);
  } else {
    BuildKernel::spread_grey({values, block.numbers}, out);
  }
  done_ += block.numbers;
  return block.taken;
}

void PlainRowParser::put(std::uint32_t value) {
  if (channels_ == 3) {
    samples_[done_] = value;
  } else {
    samples_[3 * done_] = samples_[3 * done_ + 1] = samples_[3 * done_ + 2] = value;
  }
  ++done_;
}

void PlainRowParser::end_input() {
  if (at_ != At::kNumber) fail_truncated();
  put(static_cast<std::uint32_t>(value_));
  at_ = At::kSeparator;
}

std::size_t PlainRowParser::sure_reach(std::size_t most) const {
  const std::size_t left = count_ - done_;
  if (left > most) return most;
  return std::min(most, at_ == At::kNumber ? 2 * (left - 1) : 2 * left - 1);
}

// Reports a sample that has grown past maxval, with all its digits: those
// left in the text, then the stream's, which first hands out the text if it
// still holds it.
void PlainRowParser::fail_sample_above_maxval(const std::uint8_t* p, const std::uint8_t* end) {
  std::string digits = std::to_string(value_);
  for (; p < end && is_digit(*p) && digits.size() < 40; ++p) digits += static_cast<char>(*p);
  take_read_ahead(stream_, unread_);
  if (p == end)
    for (int c = next_char(stream_); is_digit(c) && digits.size() < 40; c = next_char(stream_))
      digits += static_cast<char>(c);
  fail_above_maxval(digits, maxval_);
}

// Parses the stream's next character, or ends the input; a character that
// the row leaves goes back to the stream.
void parse_next_char(std::FILE* stream, PlainRowParser& row) {
  const int c = next_char(stream);
  if (c == EOF) return row.end_input();
  const auto byte = static_cast<std::uint8_t>(c);
  if (row.parse({&byte, 1}, false) == 0) ungetc(c, stream);
}

// Plain rows are parsed where the stream's buffer holds them, taking only
// what the row uses, so that nothing after the image leaves the stream.
// When the buffer is empty, one character taken with getc fills it again.
void read_plain_in_place(std::FILE* stream, PlainRowParser& row) {
  while (!row.complete()) {
    if (const std::span<const std::uint8_t> text = read_ahead(stream); !text.empty())
      take_read_ahead(stream, row.parse(text, true));
    else
      parse_next_char(stream, row);
  }
}

// Where the stream's buffer cannot be seen, the text comes in pieces that
// never reach past the row's last digit. The bytes at a piece's end too few
// for a block wait at the start of the piece for the text after them, so
// that only the row's last bytes are parsed one at a time. Once no byte
// more is surely the row's, the character after the text is read on its
// own, and put back when the row leaves it.
void read_plain_through_piece(std::FILE* stream, PlainRowParser& row) {
  const auto piece = piece_buffer();
  std::size_t waiting = 0;
  while (!row.complete()) {
    const std::size_t reach = row.sure_reach(piece.size());
    const std::size_t got =
        reach > waiting ? read_bytes(piece.data() + waiting, reach - waiting, stream) : 0;
    if (got == 0 && std::ferror(stream)) fail_reading(stream);
    if (got > 0) {
      const std::span<const std::uint8_t> text = piece.first(waiting + got);
      const std::size_t taken = row.parse_blocks(text);
      waiting = text.size() - taken;
      std::memmove(piece.data(), piece.data() + taken, waiting);
      continue;
    }
    row.parse(piece.first(waiting), false);
    waiting = 0;
    parse_next_char(stream, row);
  }
}

}  // namespace

void read_plain_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels) {
  PlainRowParser row(stream, samples, maxval, channels);
  if (kReadAheadShown)
    read_plain_in_place(stream, row);
  else
    read_plain_through_piece(stream, row);
}

// Plain PBM: one character per pixel, separators optional. As after the
// other plain forms' last sample, one white-space character after the row is
// taken too, so that an image written with a line feed after its last row
// ends just past it.
void read_plain_bits(std::FILE* stream, std::span<pixval> samples) {
  for (std::size_t i = 0; i < samples.size(); i += 3) {
    const int c = skip_separators(stream);
    if (c != '0' && c != '1') fail_plain_character(c);
    samples[i] = samples[i + 1] = samples[i + 2] = c == '0' ? 1 : 0;
  }
  const int c = next_char(stream);
  if (c != EOF && !is_space(c)) ungetc(c, stream);
}

}  // namespace lumrex
