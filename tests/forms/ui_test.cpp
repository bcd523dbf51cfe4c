/*
 * Exercises the key, mouse, sound and screen calls of Ui without a terminal. Each test queues
 * input events in HeadlessBackend or changes ui.screen, calls the Ui functions, then reads the
 * result from the backend's cells and counters. Drawing in ui.screen reaches the backend only when
 * something presents it, such as flush, resume or get_key, so a count of sent cells describes the
 * last of these.
 */
#include "forms/ui.h"

#include <gtest/gtest.h>

#include "forms/term/headless_backend.h"
#include "forms/window.h"
#include "platform/text.h"

namespace forms {
namespace {

// GoogleTest builds a new fixture for each test, so scripts and counters start afresh. Ui holds
// only a pointer to the backend, which is declared first and so outlives it.
struct UiFixture : ::testing::Test {
  HeadlessBackend backend;
  Ui ui;
  void SetUp() override { ui.backend = &backend; }
};

using GetKey = UiFixture;

TEST_F(GetKey, ClicksBecomeKeysByButton) {
  const Key help = keys::f(1);
  struct Case {
    int buttons;
    MouseButton button;
    Key help_key;
    Key want;
  } cases[] = {
      {3, MouseButton::kLeft, help, keys::kEnter},
      {2, MouseButton::kLeft, help, keys::kEnter},
      {3, MouseButton::kMiddle, help, keys::kEscape},
      {2, MouseButton::kRight, help, keys::kEscape},
      {3, MouseButton::kRight, help, help},
      {3, MouseButton::kRight, Key{}, keys::kEscape},  // no help entry yet
  };
  for (const Case& c : cases) {
    backend.set_mouse_buttons(c.buttons);
    ui.help_key = c.help_key;
    backend.push_click(10, 10, c.button);
    Key k = get_key(ui);
    EXPECT_EQ(k, c.want) << c.buttons << " buttons, button " << int(c.button);
  }
  // A click is a press and a release. One get_key must use up both without reading further, or
  // leftovers would reach the next case.
  EXPECT_EQ(backend.script_left(), 0u);
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(GetKey, KeysComeInOrderAndTheScreenIsShownFirst) {
  ui.screen.write_text(1, 1, "Grüße"_cp, 0x1F);
  backend.push_key(keys::f(10));
  backend.push_text("j");
  EXPECT_EQ(get_key(ui), keys::f(10));
  // Five cells, but seven bytes: ü and ß take two each in UTF-8.
  EXPECT_EQ(backend.row_utf8(1).substr(0, 7), "Grüße");
  EXPECT_EQ(backend.cell(1, 1).attr, 0x1F);
  EXPECT_EQ(get_key(ui), (Key{'j', 0}));
  // A used-up script answers Escape and counts it, so a test cannot hang.
  EXPECT_EQ(get_key(ui), keys::kEscape);
  EXPECT_EQ(backend.starved_reads(), 1);
}

TEST_F(GetKey, KeyWaitingAndMouseReleasedLookAhead) {
  EXPECT_FALSE(key_waiting(ui));
  MouseEvent m;
  EXPECT_FALSE(mouse_released(ui, m));

  backend.push_click(7, 3, MouseButton::kLeft);
  backend.push_key(keys::kDown);
  EXPECT_FALSE(key_waiting(ui));  // the press is dropped, a release is next
  EXPECT_TRUE(mouse_released(ui, m));
  EXPECT_EQ(m, (MouseEvent{7, 3, MouseButton::kLeft, true}));
  EXPECT_TRUE(key_waiting(ui));
  EXPECT_TRUE(key_waiting(ui));  // looking does not take it
  EXPECT_FALSE(mouse_released(ui, m));
  InputEvent ev;
  // Unlike key_waiting, this takes the event, so the next call finds nothing.
  ASSERT_TRUE(next_event(ui, ev, 0));
  EXPECT_EQ(ev, InputEvent::of(keys::kDown));
  EXPECT_FALSE(next_event(ui, ev, 0));
}

TEST_F(GetKey, AReleaseWithoutButtonTakesThatOfItsPress) {
  backend.push_event(InputEvent::of(MouseEvent{5, 5, MouseButton::kMiddle, false}));
  backend.push_event(InputEvent::of(MouseEvent{5, 5, MouseButton::kNone, true}));
  // Escape proves that the middle button was remembered; a left click would give Enter.
  EXPECT_EQ(get_key(ui), keys::kEscape);
}

TEST_F(GetKey, SpeakerDelayAndSuspend) {
  speaker(ui, 200, 200);
  delay(ui, 50);
  ASSERT_EQ(backend.beeps().size(), 1u);
  EXPECT_EQ(backend.beeps()[0].hz, 200);
  EXPECT_EQ(backend.beeps()[0].ms, 200);
  EXPECT_EQ(backend.delayed_ms(), 50);

  // Resuming after a child program sends every cell again.
  flush(ui);
  ui.screen.set_cell(1, 1, Cell{'x', 7});
  flush(ui);
  EXPECT_EQ(backend.cells_sent_last(), 1);
  suspend(ui);
  resume(ui);
  EXPECT_EQ(backend.suspends(), 1);
  // No cell changed since the last flush, yet resume itself sends all 2000.
  EXPECT_EQ(backend.cells_sent_last(), 80 * 25);
}

TEST_F(GetKey, PresentSendsOnlyChangedCells) {
  flush(ui);
  EXPECT_EQ(backend.cells_sent_last(), 80 * 25);
  flush(ui);
  EXPECT_EQ(backend.cells_sent_last(), 0);
  TextWindow w;
  window_init(w);
  window_open(ui.screen, w, 10, 5, 10, 4, 0, 0);
  flush(ui);
  // Frame and inside 12 x 4, shadow 12 + 3 cells.
  EXPECT_EQ(backend.cells_sent_last(), 12 * 4 + 12 + 3);
  window_close(ui.screen, w);
  flush(ui);
  EXPECT_EQ(backend.cells_sent_last(), 12 * 4 + 12 + 3);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(backend.row_utf8(r), std::string(80, ' ')) << r;
  // The shadow's bottom-right corner: column 10 + 10 + 2, row 5 + 4. Blank text alone would not
  // show a leftover shadow colour.
  EXPECT_EQ(backend.cell(22, 9).attr, 7);
}

}  // namespace
}  // namespace forms
