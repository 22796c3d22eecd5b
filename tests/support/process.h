// Runs the built dusk binary as a child process and collects what it did.

#ifndef DUSK_TESTS_SUPPORT_PROCESS_H_
#define DUSK_TESTS_SUPPORT_PROCESS_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string input;                      // standard input's bytes
  std::optional<std::string> input_path;  // standard input from this file instead
  // Standard input is this open descriptor instead, shared with the caller
  // and any other run given it, as the commands of `( a; b ) < file` share
  // theirs.
  int input_descriptor = -1;
  // Left open in the child under its own number, as a shell leaves the pipe
  // of a process substitution, <(...), for its command to open as
  // /dev/fd/N.
  int inherited_descriptor = -1;
  std::optional<std::string> output_path;  // standard output to this file instead
  bool input_through_pipe = false;         // input's bytes come through a pipe, not a file
  bool output_through_pipe = false;        // standard output is a pipe read into `out`
  bool output_to_closed_pipe = false;      // standard output is a pipe nobody reads
  bool ignore_sigpipe = false;
  std::vector<int> ignored_signals;  // ignored in the child, as by `trap '' SIGNAL`
  // Resource limits set in the child, as by `ulimit`: each resource with its
  // soft and hard limit.
  std::vector<std::pair<int, rlimit>> limits;
  // Called with the child's process ID once it has started, on a thread of
  // its own, while the run's pipes are fed and emptied; the run returns
  // once it has returned.
  std::function<void(pid_t)> while_running;
  // Standard input or output closed, as a shell's <&- and >&- leave them.
  bool input_closed = false;
  bool output_closed = false;
  bool as_unprivileged_user = false;             // drop root, so that permissions apply
  std::optional<std::string> working_directory;  // run there instead of here
};

struct RunResult {
  int exit_status = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs `program` with `args`. The environment variable DUSK_WRAPPER, when set,
// is a command prefix (such as a valgrind invocation) split at blanks.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// A fresh temporary directory, removed with everything in it with the object.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;
  const std::string& path() const { return path_; }

  // Writes a file called `name` here and returns its path.
  std::string write(const std::string& name, const std::string& contents) const;
  // Copies the program at `source` here as `name` and returns its path.
  std::string copy_program(const std::string& source, const std::string& name) const;

 private:
  std::string path_;
};

// A file in a fresh temporary directory, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& contents, const std::string& name = "file");
  const std::string& path() const { return path_; }

 private:
  TempDirectory directory_;
  std::string path_;
};

std::string read_file(const std::string& path);

// Writes bytes into the descriptor, a pipe's or a FIFO's writing end, until
// all are written or the reader has gone, and closes it.
void write_and_close(int fd, std::string_view bytes);

}  // namespace testing_support

#endif  // DUSK_TESTS_SUPPORT_PROCESS_H_
