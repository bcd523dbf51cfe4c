/*
 * Gives tests a throwaway directory, small file helpers on host paths and a way to run a program
 * and collect its output. A TempDir makes its directory when constructed and deletes it with its
 * content when destroyed, so paths built from it hold only while the object lives. Failing to make
 * that directory or to open a file for writing throws, while a file that cannot be opened for
 * reading comes back as an empty string.
 */
#include "support/test_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/clock.h"

namespace testing_support {

int64_t local_time_of(int year, int month, int day, int hour, int minute, int second) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_sec = second;
  // A negative flag means it is not known whether daylight saving time applies, so a summer date
  // is not forced to winter time.
  t.tm_isdst = -1;
  return host::make_time(t);
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tambrl-test-XXXXXX";
  // mkdtemp replaces the X's inside tmpl itself, so path_ can take the name only after this call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything writable again so that read-only fixtures can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    chmod(it->path().c_str(), 0755);
  }
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::dos() const {
  std::string s = path_;
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s + "\\";
}

void write_file(const std::string& host_path, const std::string& bytes) {
  std::ofstream f(host_path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + host_path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_file(const std::string& host_path) {
  std::ifstream f(host_path, std::ios::binary);
  if (!f) return std::string();
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& host_path) {
  struct stat st;
  return ::stat(host_path.c_str(), &st) == 0;
}

void make_dirs(const std::string& host_path) { std::filesystem::create_directories(host_path); }

void set_mtime(const std::string& host_path, int64_t seconds) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, host_path.c_str(), times, 0);
}

int64_t get_mtime(const std::string& host_path) {
  struct stat st;
  if (::stat(host_path.c_str(), &st) != 0) return -1;
  return st.st_mtime;
}

namespace {
std::string drain(int fd) {
  std::string s;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
  return s;
}
}  // namespace

// Both outputs go to temporary files instead of pipes, so a child that writes a lot does not block
// on a full pipe while the parent sits in waitpid.
RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& cwd) {
  RunResult result;
  char out_name[] = "/tmp/tambrl-out-XXXXXX";
  char err_name[] = "/tmp/tambrl-err-XXXXXX";
  int out_fd = mkstemp(out_name);
  int err_fd = mkstemp(err_name);
  // The names go at once; the open descriptors keep the files alive until they are closed.
  unlink(out_name);
  unlink(err_name);
  pid_t pid = fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    for (const auto& [k, v] : env) {
      if (v.empty() && k.front() == '-') {
        unsetenv(k.c_str() + 1);  // "-NAME" removes a variable
      } else {
        setenv(k.c_str(), v.c_str(), 1);
      }
    }
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv failed; _exit skips the exit handlers copied from the test process.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal has no exit code and gives -1.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // The child's descriptors share their file offset with these, so they stand behind its last
  // output and must be rewound.
  lseek(out_fd, 0, SEEK_SET);
  lseek(err_fd, 0, SEEK_SET);
  result.out = drain(out_fd);
  result.err = drain(err_fd);
  close(out_fd);
  close(err_fd);
  return result;
}

}  // namespace testing_support
