#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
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

// In the child: never returns.
[[noreturn]] void exec_child(const std::vector<std::string>& command, const std::string& in,
                             const std::string& out, int out_fd, const std::string& err,
                             const RunOptions& options) {
  const int in_fd =
      options.input_descriptor >= 0 ? options.input_descriptor : open(in.c_str(), O_RDONLY);
  if (out_fd < 0) out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in_fd < 0 || out_fd < 0 || err_fd < 0) _exit(126);
  dup2(in_fd, 0);
  dup2(out_fd, 1);
  dup2(err_fd, 2);
  signal(SIGPIPE, options.ignore_sigpipe ? SIG_IGN : SIG_DFL);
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

TempFile::TempFile(const std::string& contents)
    : directory_(make_temp_directory()), path_(directory_ + "/file") {
  write_file(path_, contents);
}

TempFile::~TempFile() {
  unlink(path_.c_str());
  rmdir(directory_.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream contents;
  contents << file.rdbuf();
  return contents.str();
}

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  const std::string directory = make_temp_directory();
  const std::string in = options.input_path.value_or(directory + "/in");
  const std::string out = options.output_path.value_or(directory + "/out");
  const std::string err = directory + "/err";
  const bool own_input = !options.input_path && options.input_descriptor < 0;
  if (own_input) write_file(in, options.input);

  std::vector<std::string> command = wrapper_words();
  command.push_back(program);
  command.insert(command.end(), args.begin(), args.end());

  int pipe_ends[2] = {-1, -1};
  if (options.output_to_closed_pipe && pipe(pipe_ends) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    if (pipe_ends[0] >= 0) close(pipe_ends[0]);
    exec_child(command, in, out, pipe_ends[1], err, options);
  }
  if (pipe_ends[0] >= 0) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }

  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  RunResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  if (!options.output_path && !options.output_to_closed_pipe) result.out = read_file(out);
  result.err = read_file(err);
  if (!options.output_path) unlink(out.c_str());
  if (own_input) unlink(in.c_str());
  unlink(err.c_str());
  rmdir(directory.c_str());
  return result;
}

}  // namespace testing_support
