#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testing_support {
namespace {

constexpr auto kTimeLimit = std::chrono::minutes(5);
constexpr uid_t kNobody = 65534;

std::string make_temp_directory() {
  std::string pattern = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
  pattern += "/dusk-test-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  chmod(pattern.c_str(), 0755);
  return pattern;
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream file(path, std::ios::binary);
  file << contents;
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> wrapper_words() {
  std::vector<std::string> words;
  if (const char* wrapper = std::getenv("DUSK_WRAPPER")) {
    std::istringstream stream(wrapper);
    for (std::string word; stream >> word;) words.push_back(word);
  }
  return words;
}

// The parent's end of a pipe to or from the child, which the parent must not
// wait on: the child may stop reading, and a wrapper's helper processes may
// keep the child's end open after it has gone.
int nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  return fd;
}

// Reads what the pipe holds now into out; false at its end.
bool read_available(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      out.append(buffer, static_cast<std::size_t>(got));
      continue;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

// In the child: never returns. The descriptors were opened close-on-exec,
// so that only the three copies made here reach the program, and the one
// that the options pass on.
[[noreturn]] void exec_child(const std::vector<std::string>& command, int in_fd, int out_fd,
                             int err_fd, const RunOptions& options) {
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  if (options.input_closed) close(0);
  if (options.output_closed) close(1);
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
  for (const int ignored : options.ignored_signals) signal(ignored, SIG_IGN);
  for (const auto& [resource, limit] : options.limits)
    if (setrlimit(resource, &limit) != 0) _exit(126);
  if (options.inherited_descriptor >= 0) fcntl(options.inherited_descriptor, F_SETFD, 0);
  if (options.working_directory && chdir(options.working_directory->c_str()) != 0) _exit(126);
  if (options.as_unprivileged_user && geteuid() == 0 &&
      (setgid(kNobody) != 0 || setuid(kNobody) != 0))
    _exit(126);
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

}  // namespace

TempDirectory::TempDirectory() : path_(make_temp_directory()) {}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDirectory::write(const std::string& name, const std::string& contents) const {
  const std::string path = path_ + "/" + name;
  write_file(path, contents);
  return path;
}

std::string TempDirectory::copy_program(const std::string& source, const std::string& name) const {
  const std::string path = path_ + "/" + name;
  std::filesystem::copy_file(source, path);
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                std::filesystem::perms::others_exec);
  return path;
}

TempFile::TempFile(const std::string& contents, const std::string& name)
    : path_(directory_.write(name, contents)) {}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

void write_and_close(int fd, std::string_view bytes) {
  for (ssize_t wrote; !bytes.empty() && (wrote = write(fd, bytes.data(), bytes.size())) > 0;)
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
  close(fd);
}

namespace {

// The child's standard input, output and error, and the parent's ends of
// the pipes among them (-1 where there is none).
struct ChildStreams {
  int fds[3] = {-1, -1, -1};
  int input_end = -1;
  int output_end = -1;
};

// A pipe, both ends close-on-exec.
void make_pipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

ChildStreams open_child_streams(const RunOptions& options, const TempDirectory& scratch,
                                const std::string& err) {
  ChildStreams streams;
  int ends[2];
  if (options.input_through_pipe) {
    make_pipe(ends);
    streams.fds[0] = ends[0];
    streams.input_end = nonblocking(ends[1]);
    // A child that stops reading would otherwise end the tests by SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
  } else if (options.input_descriptor >= 0) {
    // A copy, closed here like the others; it shares the caller's offset.
    streams.fds[0] = fcntl(options.input_descriptor, F_DUPFD_CLOEXEC, 0);
  } else {
    const std::string in =
        options.input_path ? *options.input_path : scratch.write("in", options.input);
    streams.fds[0] = open(in.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (options.output_through_pipe || options.output_to_closed_pipe) {
    make_pipe(ends);
    streams.fds[1] = ends[1];
    // A reader that goes away only after the child has started races it: a
    // child that writes less than the pipe holds and exits first never sees
    // the reader go. So a pipe nobody reads has no reader from the start.
    if (options.output_to_closed_pipe)
      close(ends[0]);
    else
      streams.output_end = nonblocking(ends[0]);
  } else {
    const std::string out = options.output_path.value_or(scratch.path() + "/out");
    streams.fds[1] = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  streams.fds[2] = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  for (const int fd : streams.fds)
    if (fd < 0) throw std::runtime_error("cannot open the child's standard streams");
  return streams;
}

// Feeds the input pipe and empties the output pipe into out until the child
// ends, or kills it at the time limit; returns its wait status.
int exchange_until_exit(pid_t child, ChildStreams& streams, std::string_view unwritten,
                        std::string& out) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    pollfd ends[2];
    nfds_t count = 0;
    if (streams.input_end >= 0) ends[count++] = {streams.input_end, POLLOUT, 0};
    if (streams.output_end >= 0) ends[count++] = {streams.output_end, POLLIN, 0};
    poll(ends, count, 1);
    if (streams.input_end >= 0) {
      const ssize_t written = write(streams.input_end, unwritten.data(), unwritten.size());
      if (written > 0) unwritten.remove_prefix(static_cast<std::size_t>(written));
      // Everything written, or the child has stopped reading.
      if (unwritten.empty() || (written < 0 && errno != EAGAIN && errno != EINTR)) {
        close(streams.input_end);
        streams.input_end = -1;
      }
    }
    if (streams.output_end >= 0 && !read_available(streams.output_end, out)) {
      close(streams.output_end);
      streams.output_end = -1;
    }
  }
  if (streams.input_end >= 0) close(streams.input_end);
  if (streams.output_end >= 0) {
    read_available(streams.output_end, out);
    close(streams.output_end);
  }
  return status;
}

}  // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  const TempDirectory scratch;
  const std::string err = scratch.path() + "/err";
  ChildStreams streams = open_child_streams(options, scratch, err);

  std::vector<std::string> command = wrapper_words();
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());

  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) exec_child(command, streams.fds[0], streams.fds[1], streams.fds[2], options);
  for (const int fd : streams.fds) close(fd);
  std::thread beside;
  if (options.while_running) beside = std::thread(options.while_running, child);

  RunResult result;
  const int status = exchange_until_exit(child, streams, options.input, result.out);
  if (beside.joinable()) beside.join();
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  const bool output_pipe = options.output_through_pipe || options.output_to_closed_pipe;
  if (!options.output_path && !output_pipe) result.out = read_file(scratch.path() + "/out");
  result.err = read_file(err);
  return result;
}

}  // namespace testing_support
