// ppmgen: writes a deterministic PNM test image on standard output.
//
//   ppmgen FORM WIDTH HEIGHT MAXVAL PATTERN [SEED]
//
// FORM is P1 to P6, or P7:TUPLTYPE for a PAM image of the tuple type RGB,
// GRAYSCALE, BLACKANDWHITE or one of their _ALPHA forms; PATTERN is
// "random" (uniform samples from SEED) or "picture" (a small landscape).
// MAXVAL is ignored for P1, P4 and BLACKANDWHITE. A PAM image's colour or
// grey is that of the P6 or P5 image of the same arguments, and black and
// white that of the P4 one; its alpha comes from a generator of its own.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// One run's checked arguments. main fills it by position, so the order of the fields matters. form
// is the digit after the P, '1' to '7', and tuple_type is empty unless form is '7'. When
// write_image runs, maxval lies in 1 to 65535.
struct Options {
  char form;
  std::string tuple_type;  // PAM's
  long width;
  long height;
  unsigned maxval;
  bool random;
  std::uint64_t seed;
};

// Exits with 2, which keeps bad arguments apart from the 1 that main returns when closing the
// output fails.
[[noreturn]] void usage() {
  std::fputs("usage: ppmgen P1..P6|P7:TUPLTYPE WIDTH HEIGHT MAXVAL random|picture [SEED]\n",
             stderr);
  std::exit(2);
}

// Advances the caller's state, so the same seed gives the same sequence and two states give
// independent streams.
std::uint64_t next_random(std::uint64_t& state) {
  // splitmix64
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A sky, a sun and two hills, as fractions of full intensity.
void picture_colour(double x, double y, double rgb[3]) {
  // Each layer paints over the one before, so the near hill has to come after the far one. y grows
  // downwards from 0, and every value stays within 0 to 1, which keeps a scaled sample at or below
  // maxval.
  rgb[0] = 0.35 + 0.5 * y;
  rgb[1] = 0.55 + 0.3 * y;
  rgb[2] = 0.95 - 0.2 * y;
  const double sun = std::hypot(x - 0.72, y - 0.28);
  if (sun < 0.12) rgb[0] = 1.0, rgb[1] = 0.85 - sun, rgb[2] = 0.3;
  const double far_hill = 0.62 + 0.08 * std::sin(6.0 * x);
  const double near_hill = 0.78 + 0.06 * std::cos(4.5 * x + 1.0);
  if (y > far_hill) rgb[0] = 0.25, rgb[1] = 0.45 + 0.2 * (1 - y), rgb[2] = 0.3;
  if (y > near_hill) rgb[0] = 0.15 + 0.1 * x, rgb[1] = 0.35, rgb[2] = 0.12;
}

// column is the length of the current text line and is used by the plain forms alone.
void write_sample(unsigned value, const Options& options, std::vector<unsigned char>& out,
                  int& column) {
  const bool plain = options.form <= '3';
  if (plain) {
    std::string text = std::to_string(value);
    // Keeps text lines within 70 characters, counting the separating space. At column 66 "255"
    // still fits, as 66 + 3 + 1 = 70; at 67 it starts a new line, where the newline serves as the
    // separator.
    if (column + text.size() + 1 > 70) out.push_back('\n'), column = 0;
    if (column > 0) out.push_back(' '), ++column;
    out.insert(out.end(), text.begin(), text.end());
    column += static_cast<int>(text.size());
  } else if (options.maxval > 255) {
    // Samples above one byte go out high byte first.
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
  } else {
    out.push_back(static_cast<unsigned char>(value));
  }
}

bool black_and_white(const Options& options) {
  return options.tuple_type.starts_with("BLACKANDWHITE");
}

void write_header(const Options& options, bool bitmap, int depth) {
  // Tested before bitmap, because a black and white PAM image is a bitmap too but needs the full
  // header.
  if (options.form == '7')
    std::printf("P7\nWIDTH %ld\nHEIGHT %ld\nDEPTH %d\nMAXVAL %u\nTUPLTYPE %s\nENDHDR\n",
                options.width, options.height, depth, options.maxval, options.tuple_type.c_str());
  else if (bitmap)
    std::printf("P%c\n%ld %ld\n", options.form, options.width, options.height);
  else
    std::printf("P%c\n%ld %ld\n%u\n", options.form, options.width, options.height, options.maxval);
}

void write_image(const Options& options) {
  const bool pam = options.form == '7';
  const bool bitmap = options.form == '1' || options.form == '4' || black_and_white(options);
  const bool alpha = options.tuple_type.ends_with("_ALPHA");
  const int channels =
      options.form == '3' || options.form == '6' || options.tuple_type.starts_with("RGB") ? 3 : 1;
  write_header(options, bitmap, channels + alpha);
  std::uint64_t state = options.seed;
  // A separate state, so that drawing alpha leaves the colour sequence unchanged.
  std::uint64_t alpha_state = ~options.seed;
  std::vector<unsigned char> out;
  for (long y = 0; y < options.height; ++y) {
    out.clear();
    int column = 0;
    unsigned char bits = 0;
    for (long x = 0; x < options.width; ++x) {
      double rgb[3];
      picture_colour(static_cast<double>(x) / options.width,
                     static_cast<double>(y) / options.height, rgb);
      unsigned samples[3];
      // All three samples are drawn even for one channel, so grey and colour images use up the
      // generator alike and grey derives from the same colours.
      for (int c = 0; c < 3; ++c) {
        samples[c] = options.random
                         ? static_cast<unsigned>(next_random(state) % (options.maxval + 1ULL))
                         : static_cast<unsigned>(std::lround(rgb[c] * options.maxval));
      }
      // The weights add up to 10, so grey never exceeds maxval. The division truncates: 255, 0, 0
      // gives 765 / 10 = 76.
      if (channels == 1) samples[0] = (samples[0] * 3 + samples[1] * 5 + samples[2] * 2) / 10;
      if (bitmap) {
        const unsigned black = options.random ? samples[0] & 1 : samples[0] * 2 < options.maxval;
        // PAM stores 1 for white, while P1 and P4 store 1 for black.
        if (pam) {
          write_sample(1 - black, options, out, column);
        } else if (options.form == '1') {
          write_sample(black, options, out, column);
        } else {
          bits = static_cast<unsigned char>(bits | black << (7 - x % 8));
          // The leftmost pixel takes the highest bit. A row ends on a whole byte with zero
          // padding: width 10 gives two bytes, the second using its top two bits.
          if (x % 8 == 7 || x == options.width - 1) out.push_back(bits), bits = 0;
        }
      } else {
        for (int c = 0; c < channels; ++c) write_sample(samples[c], options, out, column);
      }
      if (alpha) {
        // Rises from a quarter at the left edge; width 4 gives 0.25, 0.4375, 0.625 and 0.8125.
        const double opacity = 0.25 + 0.75 * static_cast<double>(x) / options.width;
        write_sample(options.random
                         ? static_cast<unsigned>(next_random(alpha_state) % (options.maxval + 1ULL))
                         : static_cast<unsigned>(std::lround(opacity * options.maxval)),
                     options, out, column);
      }
    }
    if (options.form <= '3') out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stdout);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 6 && argc != 7) usage();
  const std::string form = argv[1];
  const std::string pattern = argv[5];
  const std::string tuple_type = form.starts_with("P7:") ? form.substr(3) : "";
  const bool pam = tuple_type == "RGB" || tuple_type == "GRAYSCALE" ||
                   tuple_type == "BLACKANDWHITE" || tuple_type == "RGB_ALPHA" ||
                   tuple_type == "GRAYSCALE_ALPHA" || tuple_type == "BLACKANDWHITE_ALPHA";
  // A bare P7 or an unknown tuple type fails here too.
  if (!pam && (form.size() != 2 || form[0] != 'P' || form[1] < '1' || form[1] > '6')) usage();
  if (pattern != "random" && pattern != "picture") usage();
  Options options{form[1],
                  tuple_type,
                  std::atol(argv[2]),
                  std::atol(argv[3]),
                  static_cast<unsigned>(std::atol(argv[4])),
                  pattern == "random",
                  argc == 7 ? std::strtoull(argv[6], nullptr, 10) : 1};
  // Must precede the range check, so that an ignored MAXVAL of 0 is accepted.
  if (options.form == '1' || options.form == '4' || black_and_white(options)) options.maxval = 1;
  if (options.width < 0 || options.height < 0 || options.maxval < 1 || options.maxval > 65535)
    usage();
  write_image(options);
  // Closing writes out what is still buffered, so a failure there reaches the exit status.
  return std::fclose(stdout) == 0 ? 0 : 1;
}
