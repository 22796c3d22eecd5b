// Reading: the header and rows of every PNM form that holds an image of
// samples (PBM, PGM and PPM, plain and raw).

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "buffers.h"
#include "codec.h"
#include "confine.h"
#include "failures.h"
#include "formats.h"
#include "lumrex/lumrex.h"
#include "plain_blocks.h"
#include "stream_paths.h"

using namespace lumrex;

namespace {

// The six characters that separate fields.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A character; a read error ends the run.
int next_char(std::FILE* stream) {
  const int c = read_char(stream);
  if (c == EOF && std::ferror(stream)) fail_reading(stream);
  return c;
}

// Skips white space and comments; returns the first other character.
int skip_separators(std::FILE* stream) {
  for (;;) {
    int c = next_char(stream);
    if (c == '#') {
      do c = next_char(stream);
      while (c != '\n' && c != '\r' && c != EOF);
    }
    if (!is_space(c)) return c;
  }
}

// Reads one unsigned decimal header field of at most `largest`. The character
// that ends it is left unread. The sum stays below ten times `largest` plus
// ten, far inside 64 bits, whatever the width of long on the platform.
std::uint32_t read_field(std::FILE* stream, const char* field, std::uint32_t largest) {
  int c = skip_separators(stream);
  if (c == EOF) pm_error("unexpected end of input in the image header, before the %s", field);
  if (!is_digit(c)) pm_error("bad image header: the %s is not a number", field);
  std::uint64_t value = 0;
  for (; is_digit(c); c = next_char(stream)) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > largest) pm_error("bad image header: the %s is larger than %u", field, largest);
  }
  if (c != EOF) ungetc(c, stream);
  return static_cast<std::uint32_t>(value);
}

[[noreturn]] void fail_truncated() { pm_error("unexpected end of input in the image data"); }

void read_exactly(std::FILE* stream, std::uint8_t* bytes, std::size_t count) {
  if (read_block(bytes, count, stream) == count) return;
  if (std::ferror(stream)) fail_reading(stream);
  fail_truncated();
}

// Raw rows of samples: `channels` is 3 for PPM and 1 for PGM. Whole pixels
// are converted where the stream holds them already; the rest, a pixel
// split at the end of the stream's buffer or every pixel where its buffer
// cannot be seen, is read into the piece.
void read_raw_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels) {
  const std::size_t sample_bytes = bytes_per_sample(maxval);
  const std::size_t pixel_bytes = sample_bytes * static_cast<std::size_t>(channels);
  // Only these maxvals leave room for a sample above them.
  const bool check = maxval != 255 && maxval != 65535;
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    std::span<const std::uint8_t> bytes = read_ahead(stream);
    const bool ahead = bytes.size() >= pixel_bytes;
    if (!ahead) bytes = piece;
    const std::size_t pixels = std::min(bytes.size() / pixel_bytes, samples.size() / 3);
    bytes = bytes.first(pixels * pixel_bytes);
    if (ahead)
      take_read_ahead(stream, bytes.size());
    else
      read_exactly(stream, piece.data(), bytes.size());
    const std::span<pixval> out = samples.first(pixels * 3);
    if (channels == 3 && sample_bytes == 1) unpack_bytes(bytes, out);
    if (channels == 3 && sample_bytes == 2) unpack_words(bytes, out);
    if (channels == 1 && sample_bytes == 1) unpack_grey_bytes(bytes, out);
    if (channels == 1 && sample_bytes == 2) unpack_grey_words(bytes, out);
    if (check && largest(out) > maxval) fail_first_above_maxval(out, maxval);
    samples = samples.subspan(out.size());
  }
}

void read_raw_bits(std::FILE* stream, std::span<pixval> samples) {
  const auto piece = piece_buffer();
  while (!samples.empty()) {
    const std::size_t pixels = std::min(piece.size() * 8, samples.size() / 3);
    const std::span<const std::uint8_t> bytes = piece.first((pixels + 7) / 8);
    read_exactly(stream, piece.data(), bytes.size());
    unpack_bits(bytes, samples.first(pixels * 3));
    samples = samples.subspan(pixels * 3);
  }
}

[[noreturn]] void fail_plain_character(int c) {
  if (c == EOF) fail_truncated();
  if (std::isprint(c)) pm_error("bad plain image data: '%c' where a sample should be", c);
  pm_error("bad plain image data: byte 0x%02x where a sample should be", c);
}

// The classes of the bytes in plain data, for the steps taken a byte at a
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
  // Any other character that ends a sample is left for the separator step,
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
    BaselineKernel::spread_grey({values, block.numbers}, out);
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
        reach > waiting ? read_block(piece.data() + waiting, reach - waiting, stream) : 0;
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

}  // namespace

void ppm_readppminit(std::FILE* stream, int* cols, int* rows, pixval* maxval, int* format) {
  note_input(stream);
  confine_to_open_files();
  const int first = next_char(stream);
  if (first == EOF) pm_error("the input is empty, not an image");
  const int second = next_char(stream);
  if (first == 'P' && second == '7') pm_error("PAM (P7) images are not read: convert to PPM first");
  if (first != 'P' || second < '1' || second > '6')
    pm_error("bad magic number: not a PPM, PGM or PBM image");
  *format = format_code(static_cast<char>(second));

  // An image of no pixels is refused here, where the fault is plain, rather
  // than passed on as a bare header that the next program in a pipeline
  // would refuse in words of its own.
  *cols = static_cast<int>(read_field(stream, "width", INT_MAX));
  if (*cols == 0) pm_error("bad image header: the width is 0");
  *rows = static_cast<int>(read_field(stream, "height", INT_MAX));
  if (*rows == 0) pm_error("bad image header: the height is 0");
  const bool bitmap = *format == kPlainPbm || *format == kRawPbm;
  *maxval = bitmap ? 1 : read_field(stream, "maxval", 65535);
  if (*maxval == 0) pm_error("bad image header: maxval is 0, it must be 1 to 65535");

  // In the raw forms the data starts right after one white-space character.
  if (*format == kRawPbm || *format == kRawPgm || *format == kRawPpm) {
    const int c = next_char(stream);
    if (c != EOF && !is_space(c))
      pm_error("bad image header: the %s is not followed by white space",
               bitmap ? "height" : "maxval");
  }
}

void ppm_readppmrow(std::FILE* stream, pixel* row, int cols, pixval maxval, int format) {
  if (cols < 0) pm_error("cannot read a row of %d pixels", cols);
  if (maxval == 0 || maxval > 65535) pm_error("cannot read samples of maxval %u", maxval);
  const std::span<pixval> samples = samples_of(row, cols);
  switch (format) {
    case kRawPpm:
      return read_raw_samples(stream, samples, maxval, 3);
    case kRawPgm:
      return read_raw_samples(stream, samples, maxval, 1);
    case kRawPbm:
      return read_raw_bits(stream, samples);
    case kPlainPpm:
      return read_plain_samples(stream, samples, maxval, 3);
    case kPlainPgm:
      return read_plain_samples(stream, samples, maxval, 1);
    case kPlainPbm:
      return read_plain_bits(stream, samples);
  }
  pm_error("unknown image format code %d", format);
}
