// The header of a PAM image: after the magic number, lines of a key and its
// value in any order, and comment lines, up to the line ENDHDR.

#include "image/pam_header.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "forms/formats.h"
#include "forms/text.h"
#include "lumrex/lumrex.h"

namespace lumrex {

namespace {

// The tuple types that are read, each with its depth; black and white
// takes maxval 1 alone. The first of each depth without black and white is
// the one that a header without TUPLTYPE is read as.
struct TupleType {
  const char* name;
  int depth;
  bool black_and_white;
  int format;
};
constexpr std::array<TupleType, 6> kTupleTypes{{
    {"GRAYSCALE", 1, false, kRawPgm},
    {"GRAYSCALE_ALPHA", 2, false, kPamGreyAlpha},
    {"RGB", 3, false, kRawPpm},
    {"RGB_ALPHA", 4, false, kPamRgbAlpha},
    {"BLACKANDWHITE", 1, true, kRawPgm},
    {"BLACKANDWHITE_ALPHA", 2, true, kPamGreyAlpha},
}};

enum Field { kWidth, kHeight, kDepth, kMaxval, kTupleType, kFields };
constexpr std::array<const char*, kFields> kKeys{"WIDTH", "HEIGHT", "DEPTH", "MAXVAL", "TUPLTYPE"};

struct PamHeader {
  std::array<std::optional<int>, kTupleType> numbers;
  std::optional<std::string> tuple_type;
};

// How much of a key or a value a message shows; what the header holds
// beyond it is read and not kept.
constexpr std::size_t kShownBytes = 40;

// text as a message shows it: each byte that is not printable ASCII as '?',
// and "..." after the part shown.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, kShownBytes)) out += c >= ' ' && c <= '~' ? c : '?';
  if (text.size() > kShownBytes) out += "...";
  return out;
}

// The rest of the line from c on, without the blanks at either end, as far
// as it is kept; the line feed that ends it is read too.
std::string rest_of_line(std::FILE* stream, int c) {
  std::string text;
  for (; c != '\n' && c != EOF; c = next_char(stream))
    if (text.size() <= kShownBytes && !(text.empty() && is_space(c))) text += static_cast<char>(c);
  while (!text.empty() && is_space(text.back())) text.pop_back();
  return text;
}

// A numeric field's value: digits alone, at most INT_MAX.
int decimal(const char* key, const std::string& text) {
  if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit))
    pm_error("bad PAM header: the %s is not a decimal number", key);
  std::uint64_t value = 0;
  for (const char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > INT_MAX) pm_error("bad PAM header: the %s is larger than %d", key, INT_MAX);
  }
  return static_cast<int>(value);
}

// Reads the header's lines up to ENDHDR and the one white-space character
// after it, where the raster starts.
PamHeader read_lines(std::FILE* stream) {
  PamHeader header;
  for (;;) {
    int c = skip_separators(stream);
    if (c == EOF) pm_error("unexpected end of input in the PAM header, before ENDHDR");
    std::string key;
    for (; c != EOF && !is_space(c); c = next_char(stream))
      if (key.size() <= kShownBytes) key += static_cast<char>(c);
    if (key == "ENDHDR") return header;
    const auto known = std::find(kKeys.begin(), kKeys.end(), std::string_view(key));
    if (known == kKeys.end()) pm_error("bad PAM header: unknown key %s", shown(key).c_str());
    const auto field = static_cast<Field>(known - kKeys.begin());
    const bool given =
        field == kTupleType ? header.tuple_type.has_value() : header.numbers[field].has_value();
    if (given) pm_error("bad PAM header: %s is given twice", *known);
    if (field == kTupleType)
      header.tuple_type = rest_of_line(stream, c);
    else
      header.numbers[field] = decimal(*known, rest_of_line(stream, c));
  }
}

// The tuple type that the rows are read as; one that is not read ends the
// run.
const TupleType& tuple_type_of(const PamHeader& header, int depth, int maxval) {
  const auto type = std::find_if(kTupleTypes.begin(), kTupleTypes.end(), [&](const TupleType& t) {
    return header.tuple_type ? *header.tuple_type == t.name
                             : !t.black_and_white && t.depth == depth;
  });
  if (!header.tuple_type && type == kTupleTypes.end())
    pm_error("PAM images of depth %d without a TUPLTYPE are not read: only depths 1 to 4", depth);
  if (type == kTupleTypes.end())
    pm_error(
        "PAM images of tuple type %s are not read: only RGB, GRAYSCALE and BLACKANDWHITE, "
        "each with or without _ALPHA",
        shown(*header.tuple_type).c_str());
  if (type->depth != depth)
    pm_error("PAM images of tuple type %s and depth %d are not read: %s has depth %d", type->name,
             depth, type->name, type->depth);
  if (type->black_and_white && maxval != 1)
    pm_error("PAM images of tuple type %s and maxval %d are not read: %s has maxval 1", type->name,
             maxval, type->name);
  return *type;
}

}  // namespace

void read_pam_header(std::FILE* stream, int* cols, int* rows, pixval* maxval, int* format) {
  const int c = next_char(stream);
  if (c != EOF && !is_space(c)) pm_error("bad PAM header: P7 is not followed by white space");
  const PamHeader header = read_lines(stream);
  for (const Field field : {kWidth, kHeight, kDepth, kMaxval})
    if (!header.numbers[field]) pm_error("bad PAM header: no %s before ENDHDR", kKeys[field]);
  for (const Field field : {kWidth, kHeight, kDepth})
    if (*header.numbers[field] == 0) pm_error("bad PAM header: the %s is 0", kKeys[field]);
  const int depth = *header.numbers[kDepth];
  const int largest = *header.numbers[kMaxval];
  if (!maxval_fits(static_cast<pixval>(largest)))
    pm_error("bad PAM header: MAXVAL is %d, it must be 1 to 65535", largest);
  const TupleType& type = tuple_type_of(header, depth, largest);
  *cols = *header.numbers[kWidth];
  *rows = *header.numbers[kHeight];
  *maxval = static_cast<pixval>(largest);
  *format = type.format;
  if (type.format == kPamRgbAlpha || type.format == kPamGreyAlpha)
    pm_message(
        "the alpha channel of this %s image is left out, as PPM has none: the "
        "transparency recipe in docs/recipes.md keeps it",
        type.name);
}

}  // namespace lumrex
