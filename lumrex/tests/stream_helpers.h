// Streams over test bytes for the library's tests.

#ifndef LUMREX_TESTS_STREAM_HELPERS_H_
#define LUMREX_TESTS_STREAM_HELPERS_H_

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

// A stream that reads the given bytes from a pipe, into which a thread
// writes them `chunk` at a time, each once the reader has emptied the pipe:
// every read of the pipe returns one chunk at most, as from a writer that
// sends a little at a time.
class PipeStream {
 public:
  PipeStream(const std::string& bytes, std::size_t chunk) {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    stream_ = fdopen(ends[0], "rb");
    writer_ = std::thread([this, bytes, chunk, end = ends[1]] {
      for (std::size_t at = 0; at < bytes.size() && !stop_; at += chunk) {
        const std::size_t size = std::min(chunk, bytes.size() - at);
        if (write(end, bytes.data() + at, size) != static_cast<ssize_t>(size)) break;
        for (int waiting = 1; !stop_ && ioctl(end, FIONREAD, &waiting) == 0 && waiting > 0;)
          std::this_thread::sleep_for(std::chrono::microseconds(20));
      }
      close(end);
    });
  }
  ~PipeStream() {
    stop_ = true;
    writer_.join();
    std::fclose(stream_);
  }
  PipeStream(const PipeStream&) = delete;
  PipeStream& operator=(const PipeStream&) = delete;

  std::FILE* stream() const { return stream_; }

 private:
  std::FILE* stream_;
  std::atomic<bool> stop_ = false;
  std::thread writer_;
};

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
