// The whole filter, main included, on one input. The fuzz data is a command
// line (up to the first line feed: words separated by spaces, such as the dim
// factor and options) and then the input image, which the filter reads from
// a file named after the words.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter_hooks.h"
#include "harness.h"
#include "lumrex/lumrex.h"

int dusk_main(int argc, char* argv[]);

namespace {

// More words than main accepts, so that too many arguments are tried too.
constexpr std::size_t kMaxWords = 3;

std::FILE* open_input = nullptr;
std::vector<void*> live_rows;

fuzz::InputFile* input;

}  // namespace

void fuzz_exit(int status) { throw fuzz::RunEnded{status}; }

std::FILE* fuzz_openr(const char* name) {
  std::FILE* stream = pm_openr(name);
  if (stream != stdin) open_input = stream;
  return stream;
}

void fuzz_close(std::FILE* stream) {
  if (stream == open_input) open_input = nullptr;
  pm_close(stream);
}

void* fuzz_allocrow(int cols, int size) {
  if (cols > 0 && size > 0 &&
      static_cast<std::size_t>(cols) > fuzz::kRowByteLimit / static_cast<std::size_t>(size))
    throw fuzz::RunEnded{1};
  void* row = pm_allocrow(cols, size);
  live_rows.push_back(row);
  return row;
}

void fuzz_freerow(void* row) {
  std::erase(live_rows, row);
  pm_freerow(row);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The filter writes its image to standard output; nobody reads it here.
  // Standard input is never the image (see below), but "-" may be opened.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::abort();
  input = new fuzz::InputFile;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = std::min(all.find('\n'), all.size());
  const std::string_view command_line = all.substr(0, line_end);
  const std::string_view image = all.substr(std::min(line_end + 1, all.size()));

  std::vector<std::string> words;
  for (std::size_t start = 0; start <= command_line.size() && words.size() < kMaxWords;) {
    const std::size_t end = std::min(command_line.find(' ', start), command_line.size());
    words.emplace_back(command_line.substr(start, end - start));
    start = end + 1;
  }
  input->replace({data + (size - image.size()), image.size()});

  // The file name always comes last and never starts with '-': the filter
  // reads it, or stops at the arguments before reading anything.
  std::string program = "dusk";
  std::string file = input->name();
  std::vector<char*> argv{program.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(file.data());
  argv.push_back(nullptr);

  try {
    dusk_main(static_cast<int>(argv.size() - 1), argv.data());
    std::abort();  // the filter always ends its run
  } catch (const fuzz::RunEnded& end) {
    if (end.status != 0 && end.status != 1) std::abort();
  }
  // pm_close also releases the buffer that pm_openr gave the stream.
  if (open_input != nullptr) pm_close(std::exchange(open_input, nullptr));
  for (void* row : live_rows) pm_freerow(row);
  live_rows.clear();
  return 0;
}
