// The pauses of the help on a real terminal: a pseudo-terminal stands in for the sysop's screen.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/console.h"
#include "tambrl/frontend/dispatcher.h"

namespace {

// Reads what the child writes until the marker shows up (true) or the deadline passes.
bool read_until(int master, std::string& seen, const std::string& marker, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (seen.find(marker) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) return false;
    seen.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(HelpPause, AKeyEndsThePauseAtOnce) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    console::set_stdout_terminal_for_testing(-1);
    console::redetect_terminals();  // the child's stdout is the pseudo terminal now
    frontend::show_help(20);  // the pause comes after the third line
    console::out("ENDE\n");
    int key = frontend::wait_key(30);
    _exit(key == 'y' ? 0 : 1);
  }
  std::string seen;
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(read_until(master, seen, " 30\b\b\b", 10)) << seen;
  EXPECT_EQ(seen.find("TAMBRL SCAN TOSS"), std::string::npos);  // still waiting
  ASSERT_EQ(write(master, "x", 1), 1);
  ASSERT_TRUE(read_until(master, seen, "ENDE", 10)) << seen;
  EXPECT_NE(seen.find("TAMBRL SCAN TOSS"), std::string::npos);
  std::string after = seen.substr(seen.find("ENDE"));
  ASSERT_TRUE(read_until(master, after, " 30\b\b\b", 10)) << after;
  ASSERT_EQ(write(master, "y", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait_key did not return the key";
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
}

}  // namespace
