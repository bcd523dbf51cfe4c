// The ncurses back end on a pseudo-terminal: what it reads from the terminal and what it sends.
#include "forms/term/ncurses_backend.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/text.h"

namespace forms {
namespace {

class NcursesPty : public ::testing::Test {
 protected:
  void SetUp() override {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    backend_ = std::make_unique<NcursesBackend>(slave_, slave_, "xterm-256color");
    std::string error;
    ASSERT_TRUE(backend_->start(&error)) << error;
    drain();
  }
  void TearDown() override {
    backend_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  void type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // What the terminal received so far.
  std::string drain() {
    std::string out;
    char buf[65536];
    while (true) {
      struct pollfd p {
        master_, POLLIN, 0
      };
      if (::poll(&p, 1, 50) <= 0) break;
      ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  int master_ = -1, slave_ = -1;
  std::unique_ptr<NcursesBackend> backend_;
};

TEST_F(NcursesPty, KeysAreDecodedAndALoneEscapeWaitsBriefly) {
  InputEvent ev;
  EXPECT_FALSE(backend_->poll(ev, 0));

  type(
      "\x1bOP"
      "a\xc3\xa4");
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(keys::f(1)));
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(Key{'a', 0}));
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(Key{0x84, 0}));  // ä

  // A sequence split over two writes within the escape delay is one key.
  std::thread later([&] {
    type("\x1b[");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    type("1;5A");
  });
  ASSERT_TRUE(backend_->poll(ev, 1000));
  later.join();
  EXPECT_EQ(ev, InputEvent::of(keys::kCtrlUp));

  // A lone ESC is Escape once the delay has passed; ESC x is Alt-X.
  type("\x1b");
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(keys::kEscape));
  type("\x1bx");
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(keys::kAltX));

  type("\x1b[<0;33;7m");
  ASSERT_TRUE(backend_->poll(ev, 1000));
  EXPECT_EQ(ev, InputEvent::of(MouseEvent{33, 7, MouseButton::kLeft, true}));
}

TEST_F(NcursesPty, OnlyChangedCellsAreSentAsUtf8Glyphs) {
  Screen s;
  backend_->present(s);
  drain();
  s.write_text(10, 5, "╔═ Grüße"_cp, make_attr(kYellow, kBlue));
  backend_->present(s);
  std::string out = drain();
  EXPECT_NE(out.find("╔═ Grüße"), std::string::npos);
  EXPECT_FALSE(s.any_dirty());

  backend_->present(s);
  EXPECT_EQ(drain(), "");  // nothing changed, nothing sent

  // After a child program the whole screen is sent again.
  backend_->suspend();
  drain();
  backend_->resume(s);
  out = drain();
  EXPECT_NE(out.find("Grüße"), std::string::npos);
}

}  // namespace
}  // namespace forms
