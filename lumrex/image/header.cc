// The header of every PNM form, read and written.

#include <climits>
#include <cstdint>
#include <cstdio>

#include "confine/confine.h"
#include "forms/formats.h"
#include "forms/text.h"
#include "image/pam_header.h"
#include "lumrex/lumrex.h"
#include "report/failures.h"
#include "startup/options.h"
#include "streams/files.h"

using namespace lumrex;

namespace {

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

}  // namespace

void ppm_readppminit(std::FILE* stream, int* cols, int* rows, pixval* maxval, int* format) {
  record_input(stream);
  confine_to_open_files(stream);
  const int first = next_char(stream);
  if (first == EOF) pm_error("the input is empty, not an image");
  const int second = next_char(stream);
  if (first == 'P' && second == '7') {
    read_pam_header(stream, cols, rows, maxval, format);
    return;
  }
  if (first != 'P' || second < '1' || second > '6')
    pm_error("bad magic number: not a PPM, PGM, PBM or PAM image");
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

void ppm_writeppminit(std::FILE* stream, int cols, int rows, pixval maxval, int forceplain) {
  check_written_geometry(cols, maxval);
  if (rows < 0) pm_error("cannot write an image of %d rows", rows);
  if (std::fprintf(stream, "%s\n%d %d\n%u\n", writes_plain(forceplain) ? "P3" : "P6", cols, rows,
                   maxval) < 0)
    fail_writing(stream);
}
