// Writing the plain forms' rows: each sample's text made once and copied,
// in lines that stay within the width that the format asks for.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "forms/largest.h"
#include "plain/plain_rows.h"
#include "report/failures.h"
#include "streams/buffers.h"
#include "streams/write_exactly.h"

namespace lumrex {

namespace {

// Lines of the plain form stay within the width that the format asks for.
constexpr std::size_t kPlainLineLimit = 70;

// A sample's plain text: a blank, its digits, and in the last byte the
// number of both; eight bytes in all, so that it is copied in one move.
struct PlainText {
  char text[7];
  std::uint8_t length;
};
static_assert(sizeof(PlainText) == 8);

// The length byte of a PlainText held in a 64-bit register.
constexpr int kLengthShift = std::endian::native == std::endian::little ? 56 : 0;

// The plain text of every value up to top, made once: writing a sample is
// then a lookup and a copy instead of a conversion. The table grows only as
// far as the largest sample yet written.
const PlainText* plain_texts(pixval top) {
  static PlainText texts[65536];
  static std::size_t made = 0;
  for (; made <= top; ++made) {
    PlainText& t = texts[made];
    t.text[0] = ' ';
    const char* end = std::to_chars(t.text + 1, t.text + sizeof t.text, made).ptr;
    t.length = static_cast<std::uint8_t>(end - t.text);
  }
  return texts;
}

// Room on a line, counting a blank before its first sample as before every
// other: a row's first blank is not written, and where a line breaks, the
// line feed takes the blank's place.
constexpr std::size_t kLineRoom = kPlainLineLimit + 1;

// Copies a sample's text to out as one 64-bit number, and returns its
// length from that number rather than from memory that the copy may have
// touched.
std::size_t copy_text(const PlainText* texts, pixval sample, std::uint8_t* out) {
  std::uint64_t text;
  std::memcpy(&text, &texts[sample], sizeof text);
  std::memcpy(out, &text, sizeof text);
  return (text >> kLengthShift) & 0xff;
}

// A plain row takes shape in the piece, which is written when nearly full.
// Each sample's eight bytes are copied whole, and the next sample's
// overwrite what lies past the digits.
class PlainRow {
 public:
  // top: the row's largest sample.
  PlainRow(std::FILE* stream, pixval top);
  void write(std::span<const pixval> samples);

 private:
  void flush();
  void add_checked(pixval sample);
  void add_batch(std::span<const pixval> samples);

  std::FILE* const stream_;
  const PlainText* const texts_;
  std::uint8_t* const start_;
  std::uint8_t* const end_;
  const std::size_t widest_;  // the largest sample's text, which no other's passes
  // After a line's first sample, this many more fit on the line whatever
  // their digits, and go in without a check when the piece has room for
  // them: batch_bytes_. A piece too small for that takes every sample checked.
  const std::size_t batch_;
  const std::size_t batch_bytes_;
  const bool batches_fit_;
  std::uint8_t* begin_;  // the first byte to write: past a row's first blank
  std::uint8_t* out_;
  std::size_t line_ = 0;
};

PlainRow::PlainRow(std::FILE* stream, pixval top)
    : stream_(stream),
      texts_(plain_texts(top)),
      start_(piece_buffer().data()),
      end_(start_ + piece_buffer().size()),
      widest_(texts_[top].length),
      batch_((kLineRoom - widest_) / widest_),
      batch_bytes_(batch_ * widest_ + sizeof(PlainText)),
      batches_fit_(piece_buffer().size() >= batch_bytes_),
      begin_(start_ + 1),
      out_(start_) {}

void PlainRow::flush() {
  write_exactly(stream_, begin_, static_cast<std::size_t>(out_ - begin_));
  begin_ = out_ = start_;
}

void PlainRow::add_checked(pixval sample) {
  const std::size_t length = copy_text(texts_, sample, out_);
  if (line_ + length > kLineRoom) {
    *out_ = '\n';
    line_ = 0;
  }
  line_ += length;
  out_ += length;
}

void PlainRow::add_batch(std::span<const pixval> samples) {
  std::uint8_t* out = out_;
  for (const pixval sample : samples) out += copy_text(texts_, sample, out);
  line_ += static_cast<std::size_t>(out - out_);
  out_ = out;
}

// Samples separated by blanks, a line feed instead where the line would pass
// the limit, and every row on lines of its own.
void PlainRow::write(std::span<const pixval> samples) {
  const std::size_t reserve = batches_fit_ ? batch_bytes_ : sizeof(PlainText);
  while (!samples.empty()) {
    if (static_cast<std::size_t>(end_ - out_) < reserve) flush();
    if (batches_fit_ && line_ <= widest_ && samples.size() >= batch_) {
      add_batch(samples.first(batch_));
      samples = samples.subspan(batch_);
    } else {
      add_checked(samples.front());
      samples = samples.subspan(1);
    }
  }
  // The last sample left at least two bytes of the piece free.
  *out_++ = '\n';
  flush();
}

}  // namespace

void write_plain_row(std::FILE* stream, std::span<const pixval> samples, pixval maxval) {
  if (samples.empty()) return;
  const pixval top = largest(samples);
  if (top > maxval) fail_first_above_maxval(samples, maxval);
  PlainRow(stream, top).write(samples);
}

}  // namespace lumrex
