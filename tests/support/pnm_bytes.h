// Builds PNM image bytes for tests, independently of the library.

#ifndef DUSK_TESTS_SUPPORT_PNM_BYTES_H_
#define DUSK_TESTS_SUPPORT_PNM_BYTES_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

// An image as plain numbers: channels is 3 (PPM), 1 (PGM or PBM), or for
// PAM 1 to 4, the last of 2 and 4 an alpha channel.
struct Image {
  int width = 0;
  int height = 0;
  unsigned maxval = 255;
  int channels = 3;
  std::vector<unsigned> samples;  // row by row, channels per pixel
};

inline Image random_image(int width, int height, unsigned maxval, int channels, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<unsigned> sample(0, maxval);
  Image image{width, height, maxval, channels, {}};
  image.samples.resize(static_cast<std::size_t>(width) * height * channels);
  for (unsigned& s : image.samples) s = sample(rng);
  return image;
}

inline void append_big_endian(std::string& out, unsigned value, bool two_bytes) {
  if (two_bytes) out += static_cast<char>(value >> 8);
  out += static_cast<char>(value & 0xff);
}

// The header for the given magic number's format; bitmaps have no maxval.
inline std::string header(const Image& image, char magic) {
  std::string out = std::string("P") + magic + "\n" + std::to_string(image.width) + " " +
                    std::to_string(image.height) + "\n";
  if (magic != '1' && magic != '4') out += std::to_string(image.maxval) + "\n";
  return out;
}

// The raw form: P6, P5 or, for maxval 1 and one channel with `bitmap`, P4.
inline std::string raw_bytes(const Image& image, bool bitmap = false) {
  std::string out = header(image, bitmap ? '4' : image.channels == 3 ? '6' : '5');
  std::size_t i = 0;
  for (int y = 0; y < image.height; ++y) {
    if (bitmap) {
      std::vector<unsigned char> row((image.width + 7) / 8, 0);
      for (int x = 0; x < image.width; ++x)
        if (image.samples[i++] == 0) row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      out.append(row.begin(), row.end());
      continue;
    }
    for (int k = 0; k < image.width * image.channels; ++k)
      append_big_endian(out, image.samples[i++], image.maxval > 255);
  }
  return out;
}

// The plain form: P3, P2 or, with `bitmap`, P1; one row per line.
inline std::string plain_bytes(const Image& image, bool bitmap = false) {
  std::string out = header(image, bitmap ? '1' : image.channels == 3 ? '3' : '2');
  std::size_t i = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int k = 0; k < image.width * image.channels; ++k) {
      const unsigned s = image.samples[i++];
      out += bitmap ? (s == 0 ? "1" : "0") : std::to_string(s) + " ";
    }
    out += "\n";
  }
  return out;
}

// The PAM form with the given tuple type (none for "") and `lines` (such
// as comments) before the ENDHDR line.
inline std::string pam_bytes(const Image& image, const std::string& tuple_type,
                             const std::string& lines = "") {
  std::string out = "P7\nWIDTH " + std::to_string(image.width) + "\nHEIGHT " +
                    std::to_string(image.height) + "\nDEPTH " + std::to_string(image.channels) +
                    "\nMAXVAL " + std::to_string(image.maxval) + "\n";
  if (!tuple_type.empty()) out += "TUPLTYPE " + tuple_type + "\n";
  out += lines + "ENDHDR\n";
  for (unsigned s : image.samples) append_big_endian(out, s, image.maxval > 255);
  return out;
}

// The samples as grey or colour pixels, without alpha: every pixel with
// three samples.
inline std::vector<unsigned> rgb_samples(const Image& image) {
  if (image.channels == 3) return image.samples;
  std::vector<unsigned> rgb;
  for (std::size_t i = 0; i < image.samples.size(); i += image.channels) {
    if (image.channels == 4) rgb.insert(rgb.end(), &image.samples[i], &image.samples[i + 3]);
    if (image.channels <= 2) rgb.insert(rgb.end(), 3, image.samples[i]);
  }
  return rgb;
}

}  // namespace testing_support

#endif  // DUSK_TESTS_SUPPORT_PNM_BYTES_H_
