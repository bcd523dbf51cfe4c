// A tmux server of its own for the terminal tests: runs forms_demo (built beside the test
// binary) in a detached 80 x 25 session, sends keys, reads the screen back.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/test_dir.h"

namespace forms::testing_tmux {

using testing_support::run;

inline std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// forms_demo is built beside the test binary.
inline std::string demo_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  std::string self(buf, static_cast<size_t>(n));
  return self.substr(0, self.rfind('/')) + "/forms_demo";
}

// A tmux server of its own (its own socket), ended with the test.
class Tmux {
 public:
  explicit Tmux(std::string tmux) : tmux_(std::move(tmux)) {
    socket_ = "forms-test-" + std::to_string(getpid()) + "-" + std::to_string(counter_++);
  }
  ~Tmux() { cmd({"kill-server"}); }

  testing_support::RunResult cmd(const std::vector<std::string>& args) {
    std::vector<std::string> argv{tmux_, "-u", "-L", socket_, "-f", "/dev/null"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, {{"LANG", "C.UTF-8"}, {"-LC_ALL", ""}, {"-TMUX", ""}});
  }
  // Runs the demo with the arguments in the session's pane through a shell that records the
  // demo's process id and then shows its exit status as "EXIT=<n>" (128 + n for signal n).
  bool start(const std::string& demo_command) {
    std::string command = "sh -c 'echo $$ > " + dir_.path() + "/pid; exec " + demo_command +
                          "'; echo EXIT=$?; sleep 60";
    return cmd({"new-session", "-d", "-x", "80", "-y", "25", "-s", "demo", command}).exit_code == 0;
  }
  pid_t demo_pid() {
    std::string pid = testing_support::read_file(dir_ / "pid");
    return pid.empty() ? 0 : static_cast<pid_t>(std::stol(pid));
  }
  std::string screen() { return cmd({"capture-pane", "-p", "-t", "demo"}).out; }
  std::string format(const std::string& f) {
    std::string out = cmd({"display-message", "-p", "-t", "demo", f}).out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::vector<std::string>& k) {
    std::vector<std::string> args{"send-keys", "-t", "demo"};
    args.insert(args.end(), k.begin(), k.end());
    cmd(args);
  }
  // Waits until the screen holds text, up to 5 seconds.
  bool wait_for(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

 private:
  static inline int counter_ = 0;
  std::string tmux_;
  std::string socket_;
  testing_support::TempDir dir_;
};

}  // namespace forms::testing_tmux
