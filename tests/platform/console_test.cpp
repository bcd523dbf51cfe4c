#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/test_dir.h"

namespace {

using testing_support::TempDir;

// Sends a standard descriptor (1 or 2) into a file while the object lives.
class Capture {
 public:
  explicit Capture(int fd) : fd_(fd) {
    std::fflush(nullptr);
    saved_ = dup(fd);
    int file = open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, fd);
    console::redetect_terminals();
    close(file);
  }
  ~Capture() { restore(); }
  // Everything written so far; puts the descriptor back.
  std::string text() {
    restore();
    return testing_support::read_file(file_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    std::fflush(nullptr);
    dup2(saved_, fd_);
    close(saved_);
    saved_ = -1;
    console::redetect_terminals();
  }
  TempDir dir_;
  std::string file_ = dir_ / "captured";
  int fd_;
  int saved_ = -1;
};

// A pseudo terminal whose slave end stands in for a standard descriptor while the object lives.
class Pty {
 public:
  explicit Pty(int fd) : fd_(fd) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    int slave = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave < 0) return;
    termios t;
    tcgetattr(slave, &t);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);  // bytes as written, no "\n" -> "\r\n"
    tcsetattr(slave, TCSANOW, &t);
    std::fflush(nullptr);
    saved_ = dup(fd);
    dup2(slave, fd);
    console::redetect_terminals();
    close(slave);
  }
  ~Pty() {
    if (saved_ >= 0) {
      std::fflush(nullptr);
      dup2(saved_, fd_);
      close(saved_);
      console::redetect_terminals();
    }
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return saved_ >= 0; }
  void type(const std::string& keys) const {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // What has reached the terminal, waiting up to wait_ms for the first byte.
  std::string shown(int wait_ms = 200) const {
    std::string s;
    char buf[256];
    pollfd p{master_, POLLIN, 0};
    while (poll(&p, 1, s.empty() ? wait_ms : 20) > 0) {
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
    }
    return s;
  }

 private:
  int fd_;
  int master_ = -1;
  int saved_ = -1;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void TearDown() override { console::set_stdout_terminal_for_testing(-1); }
};

TEST_F(ConsoleTest, NonTerminalOutputIsReadableInALog) {
  console::set_stdout_terminal_for_testing(0);
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x84\xFE \x94\xE1 \xC9\xCD\n", "ä■ öß ╔═\n"},
      {"eins\r\nzwei\r\n", "eins\nzwei\n"},
      {"Datei 1\rDatei 2\r", "Datei 1\nDatei 2\n"},
      {" 42%\b\b\b\bfertig", " 42%fertig"},
      {"a\r\r\nb", "a\n\nb"},
      {"\x07\t|", "\x07\t|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    Capture cap(STDOUT_FILENO);
    console::out(c.in);
    EXPECT_EQ(cap.text(), c.out);
  }
}

TEST_F(ConsoleTest, CrLfSplitAcrossCallsGivesOneLineEnd) {
  console::set_stdout_terminal_for_testing(0);
  Capture cap(STDOUT_FILENO);
  console::out("eins\r");
  console::out("\nzwei\r");
  console::out("drei\n");
  EXPECT_EQ(cap.text(), "eins\nzwei\ndrei\n");
}

TEST_F(ConsoleTest, TerminalOutputKeepsSteeringBytes) {
  console::set_stdout_terminal_for_testing(1);
  Capture cap(STDOUT_FILENO);
  console::out("\xB0 12%\b\b\b\b\r\n");
  console::progress("|\b");
  EXPECT_EQ(cap.text(), "░ 12%\b\b\b\b\r\n|\b");
}

TEST_F(ConsoleTest, ProgressIsDroppedWhenNotATerminal) {
  console::set_stdout_terminal_for_testing(0);
  Capture cap(STDOUT_FILENO);
  console::out("Kopiere ");
  console::progress(" 50%\b\b\b\b");
  console::progress(".");
  console::out("ok\n");
  EXPECT_EQ(cap.text(), "Kopiere ok\n");
}

// printf-family output and console output of one program keep their order.
TEST_F(ConsoleTest, OrderWithStdioIsKept) {
  console::set_stdout_terminal_for_testing(0);
  Capture cap(STDOUT_FILENO);
  std::printf("1 ");
  console::out("2 ");
  std::printf("3 ");
  console::progress("never");
  console::out("4\r");
  std::printf("5");
  EXPECT_EQ(cap.text(), "1 2 3 4\n5");
}

TEST_F(ConsoleTest, ErrorOutputIsJudgedByItsOwnDescriptor) {
  // Standard output forced to a terminal does not change how the error output is written.
  console::set_stdout_terminal_for_testing(1);
  Capture cap(STDERR_FILENO);
  console::err("Fehler \x81\r\nx\b\n");
  EXPECT_EQ(cap.text(), "Fehler ü\nx\n");
}

TEST_F(ConsoleTest, RealTerminalIsDetected) {
  {
    Capture cap(STDOUT_FILENO);
    EXPECT_FALSE(console::stdout_is_terminal());
  }
  Pty pty(STDOUT_FILENO);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo terminal available";
  EXPECT_TRUE(console::stdout_is_terminal());
  console::progress(" 7%\b\b\b");
  console::out("\xDB\r");
  EXPECT_EQ(pty.shown(), " 7%\b\b\b█\r");
}

TEST_F(ConsoleTest, ReadKeyWithoutTerminalReturnsAtOnce) {
  int saved = dup(STDIN_FILENO);
  int null = open("/dev/null", O_RDONLY);
  dup2(null, STDIN_FILENO);
  close(null);
  bool terminal = console::stdin_is_terminal();
  auto start = std::chrono::steady_clock::now();
  int key = console::read_key(2000);
  auto waited = std::chrono::steady_clock::now() - start;
  dup2(saved, STDIN_FILENO);
  close(saved);
  EXPECT_FALSE(terminal);
  EXPECT_EQ(key, -1);
  EXPECT_LT(waited, std::chrono::milliseconds(1000));
}

TEST_F(ConsoleTest, ReadKeyOnTerminal) {
  Pty pty(STDIN_FILENO);
  if (!pty.ok()) GTEST_SKIP() << "no pseudo terminal available";
  ASSERT_TRUE(console::stdin_is_terminal());
  termios before;
  ASSERT_EQ(tcgetattr(STDIN_FILENO, &before), 0);
  ASSERT_TRUE(before.c_lflag & ICANON);

  struct Case {
    const char* typed;
    int key;
  } cases[] = {
      {"x", 'x'},          // a letter
      {"\r", '\r'},        // Enter, not turned into '\n'
      {"\x1b[A", 0x1B},    // cursor up: one key
      {"\x1b", 0x1B},      // the escape key alone
      {"\xC3\xA4", 0x84},  // "ä" from a UTF-8 terminal
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.typed)));
    // The key arrives while read_key waits, as a key pressed during a pause does.
    std::thread typist([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      pty.type(c.typed);
    });
    int key = console::read_key(3000);
    typist.join();
    EXPECT_EQ(key, c.key);
    // The whole key was taken, nothing was echoed, and the terminal mode is back.
    EXPECT_EQ(console::read_key(50), -1);
    EXPECT_EQ(pty.shown(20), "");
    termios after;
    ASSERT_EQ(tcgetattr(STDIN_FILENO, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
  }

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(console::read_key(150), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
}

}  // namespace
