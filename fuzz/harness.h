// What the two fuzz targets share: the exception that stands for the end of a
// run, and the file that carries each input to the code under test.

#ifndef DUSK_FUZZ_HARNESS_H_
#define DUSK_FUZZ_HARNESS_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace fuzz {

// Thrown by the replacement lumrex::end_run (and, in the filter target, by
// exit) where a real run would end; the target catches it and goes on with
// the next input.
struct RunEnded {
  int status;
};

// Rows larger than this are refused as if memory had run out: the code under
// test takes a width from the header and allocates width × 12 bytes per row,
// and a few header bytes must not cost gigabytes of (sanitised) memory.
constexpr std::size_t kRowByteLimit = std::size_t{16} << 20;

// A file in memory (memfd) whose contents are replaced by each input. Its
// name opens a fresh stream at offset 0 each time.
class InputFile {
 public:
  InputFile();
  void replace(std::span<const std::uint8_t> data);
  const char* name() const { return name_.c_str(); }

 private:
  int fd_;
  std::string name_;
};

}  // namespace fuzz

#endif  // DUSK_FUZZ_HARNESS_H_
