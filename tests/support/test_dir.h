// Helpers shared by the tests: a temporary directory removed with its content, small file
// helpers on host paths, and running a program with its output captured.
#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

// Seconds of a local date and time, as the program's clock gives them.
int64_t local_time_of(int year, int month, int day, int hour, int minute, int second);

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path of the directory, without trailing slash.
  const std::string& path() const { return path_; }
  // Host path of a name inside it.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // The directory in DOS form with a trailing backslash ("\tmp\tambrl-test-x\").
  std::string dos() const;

 private:
  std::string path_;
};

void write_file(const std::string& host_path, const std::string& bytes);
std::string read_file(const std::string& host_path);
bool file_exists(const std::string& host_path);
void make_dirs(const std::string& host_path);
void set_mtime(const std::string& host_path, int64_t seconds);
int64_t get_mtime(const std::string& host_path);

struct RunResult {
  int exit_code = -1;
  std::string out;  // standard output
  std::string err;  // error output
};
// Runs argv[0] (a path) with the arguments and extra environment variables set, standard input
// from /dev/null, in directory cwd (empty: the current one).
RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
              const std::string& cwd = "");

}  // namespace testing_support
