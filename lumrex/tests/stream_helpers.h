// Streams over test bytes for the library's tests.

#ifndef LUMREX_TESTS_STREAM_HELPERS_H_
#define LUMREX_TESTS_STREAM_HELPERS_H_

#include <cstdio>
#include <string>
#include <vector>

#include "lumrex/lumrex.h"

namespace lumrex_testing {

// A stream that reads the given bytes.
inline std::FILE* stream_of(const std::string& bytes) {
  std::FILE* stream = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  return stream;
}

// Everything written to a tmpfile stream so far.
inline std::string contents_of(std::FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string bytes;
  for (int c; (c = std::getc(stream)) != EOF;) bytes += static_cast<char>(c);
  return bytes;
}

// Resets the library's options as if the program had been started bare.
inline void start_bare() {
  int argc = 1;
  char name[] = "lumrex-test";
  char* argv[] = {name, nullptr};
  ppm_init(&argc, argv);
}

inline std::vector<pixval> flatten(const std::vector<pixel>& row) {
  std::vector<pixval> samples;
  for (const pixel& p : row) samples.insert(samples.end(), {p.r, p.g, p.b});
  return samples;
}

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_STREAM_HELPERS_H_
