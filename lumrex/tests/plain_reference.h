// The plain form's rows written the simple way, one number at a time, for
// the library's tests, the end-to-end tests and the codec fuzzer to hold
// the library's writer to. Independent of the library, whose samples are
// 32-bit numbers too.

#ifndef LUMREX_TESTS_PLAIN_REFERENCE_H_
#define LUMREX_TESTS_PLAIN_REFERENCE_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace lumrex_testing {

// The numbers of each row of per_row samples separated by blanks, a line
// feed instead of the blank where the line would pass 70 characters, and a
// line feed after each row.
inline std::string plain_rows_one_number_at_a_time(std::span<const std::uint32_t> samples,
                                                   std::size_t per_row) {
  std::string text;
  for (std::size_t start = 0; start < samples.size(); start += per_row) {
    std::string line;
    for (const std::uint32_t sample : samples.subspan(start, per_row)) {
      const std::string number = std::to_string(sample);
      if (line.empty()) {
        line = number;
      } else if (line.size() + 1 + number.size() > 70) {
        text += line + "\n";
        line = number;
      } else {
        line += " " + number;
      }
    }
    text += line + "\n";
  }
  return text;
}

}  // namespace lumrex_testing

#endif  // LUMREX_TESTS_PLAIN_REFERENCE_H_
