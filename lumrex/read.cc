// Reading: the header and rows of every PNM form that holds an image of
// samples (PBM, PGM and PPM, plain and raw).

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "codec.h"
#include "internal.h"

using namespace lumrex;

namespace {

// The six characters that separate fields.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A character without taking the stream's lock, as read_block reads.
int next_char(std::FILE* stream) {
#ifdef _WIN32
  const int c = _getc_nolock(stream);
#else
  const int c = getc_unlocked(stream);
#endif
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

// Reports a plain sample that has grown past maxval, with all its digits:
// those left in rest, which was read from the stream already, then the
// stream's.
[[noreturn]] void fail_plain_above_maxval(std::FILE* stream, std::span<const std::uint8_t> rest,
                                          std::uint64_t value, pixval maxval) {
  const auto next = [&]() -> int {
    if (rest.empty()) return next_char(stream);
    const int c = rest.front();
    rest = rest.subspan(1);
    return c;
  };
  std::string digits = std::to_string(value);
  for (int c = next(); is_digit(c) && digits.size() < 40; c = next())
    digits += static_cast<char>(c);
  fail_above_maxval(digits, maxval);
}

// A number of at most seven digits, taken from eight bytes at once: digits
// is 0 when the bytes start with no such number.
struct ShortNumber {
  int digits = 0;
  std::uint32_t value = 0;
};

ShortNumber short_number(const std::uint8_t* p) {
  std::uint64_t bytes = 0;
  for (int i = 0; i < 8; ++i) bytes |= std::uint64_t{p[i]} << 8 * i;
  // Digits become 0 to 9; each byte that was no digit gets its top bit set.
  const std::uint64_t values = bytes ^ 0x3030303030303030;
  const std::uint64_t others =
      (((values & 0x7f7f7f7f7f7f7f7f) + 0x7676767676767676) | values) & 0x8080808080808080;
  if (others == 0) return {};
  const int digits = std::countr_zero(others) / 8;
  if (digits == 0) return {};
  // The digits moved to the top, below zeros, then added up in pairs,
  // fours and eights by multiplication.
  std::uint64_t v = values << (64 - 8 * digits);
  v = v * 10 + (v >> 8);
  v = ((v & 0x000000ff000000ff) * (100 + (1000000ULL << 32)) +
       ((v >> 16) & 0x000000ff000000ff) * (1 + (10000ULL << 32))) >>
      32;
  return {digits, static_cast<std::uint32_t>(v)};
}

// Plain rows are parsed from pieces taken with fread, not a character at a
// time. A piece never reaches past the row's last digit, because each sample
// still to come takes at least a digit and each but the last a separator
// after it; so the reader takes no more of the stream than it must. Only the
// character after the row's last sample is read on its own, and put back
// when it is not white space.
void read_plain_samples(std::FILE* stream, std::span<pixval> samples, pixval maxval, int channels) {
  const std::size_t count = samples.size() / 3 * channels;
  std::size_t done = 0;
  std::uint64_t value = 0;
  enum class At { kSeparator, kComment, kNumber } at = At::kSeparator;
  const auto piece = piece_buffer();
  const auto store = [&] {
    const auto sample = static_cast<pixval>(value);
    if (channels == 3)
      samples[done] = sample;
    else
      samples[3 * done] = samples[3 * done + 1] = samples[3 * done + 2] = sample;
    ++done;
    value = 0;
    at = At::kSeparator;
  };

  while (done < count) {
    const std::size_t left = count - done;
    if (at == At::kNumber && left == 1) {
      const int c = next_char(stream);
      if (is_digit(c)) {
        value = value * 10 + (c - '0');
        if (value > maxval) fail_plain_above_maxval(stream, {}, value, maxval);
        continue;
      }
      if (c != EOF && !is_space(c)) ungetc(c, stream);
      store();
      continue;
    }
    const std::size_t reach = left > piece.size() ? piece.size()
                              : at == At::kNumber ? 2 * (left - 1)
                                                  : 2 * left - 1;
    const std::size_t got = read_block(piece.data(), std::min(reach, piece.size()), stream);
    if (got == 0) {
      if (std::ferror(stream)) fail_reading(stream);
      if (at != At::kNumber) fail_truncated();
      store();
      continue;
    }

    const std::uint8_t* p = piece.data();
    const std::uint8_t* const end = p + got;
    while (p < end) {
      if (at == At::kNumber) {
        while (p < end && is_digit(*p)) {
          value = value * 10 + (*p++ - '0');
          if (value > maxval) fail_plain_above_maxval(stream, {p, end}, value, maxval);
        }
        // A character other than white space that ends a sample is left for
        // the separator step, which refuses all but a comment.
        if (p < end) store();
      } else if (at == At::kComment) {
        while (p < end && *p != '\n' && *p != '\r') ++p;
        if (p < end) at = At::kSeparator;
      } else if (is_space(*p)) {
        ++p;
      } else if (*p == '#') {
        at = At::kComment;
        ++p;
      } else if (is_digit(*p)) {
        const ShortNumber number = end - p >= 8 ? short_number(p) : ShortNumber{};
        if (number.digits == 0 || number.value > maxval) {
          at = At::kNumber;
          continue;
        }
        value = number.value;
        p += number.digits;
        store();
        if (is_space(*p)) ++p;
      } else {
        fail_plain_character(*p);
      }
    }
  }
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
