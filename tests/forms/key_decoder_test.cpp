/*
 * Checks how raw terminal bytes become key and mouse events with PC key codes. The decoder takes
 * the front of a buffer and answers with a status, an event and the number of bytes used, and the
 * caller removes those bytes before asking again. Its second argument says that no more bytes will
 * come, which settles input such as a lone ESC that could still grow into a longer sequence. The
 * tables cover single sequences, unfinished input, mixed streams and mouse reports, and the last
 * test pins the key codes that the tables rely on.
 */
#include "forms/term/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace forms {
namespace {

using Status = DecodeResult::Status;

// Makes byte strings readable in failure messages, since a raw ESC would act on the terminal
// showing them. The loop variable is unsigned so that bytes from 0x80 up do not turn into negative
// numbers.
std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 0x1B)
      out += "ESC";
    else if (c < 0x20 || c >= 0x7F)
      out += "\\x" + std::to_string(c);
    else
      out += static_cast<char>(c);
  }
  return out;
}

// Decodes all of bytes (no more will come) into the keys it holds.
std::vector<InputEvent> decode_all(std::string_view bytes) {
  std::vector<InputEvent> out;
  while (!bytes.empty()) {
    DecodeResult r = decode_input(bytes, true);
    EXPECT_NE(r.status, Status::kNeedMore);
    EXPECT_GT(r.length, 0u) << printable(bytes);
    // A zero length would leave the buffer unchanged and loop forever. The EXPECT above only
    // records the failure, so the loop has to be left by hand.
    if (r.length == 0) break;
    // Ignored sequences give no event, but their bytes are still removed below, so none of them
    // turn up as typed characters.
    if (r.status == Status::kEvent) out.push_back(r.event);
    bytes.remove_prefix(r.length);
  }
  return out;
}

// The bytes are a std::string rather than a C string because one case is a single NUL, which a
// literal would turn into an empty text.
struct KeyCase {
  std::string bytes;
  Key want;
};

TEST(KeyDecoder, OneKeyPerSequence) {
  // Modifier parameters are 1 plus a bit sum: Shift 1, Alt 2, Ctrl 4. So 2 is Shift, 3 is Alt, 5
  // is Ctrl, and 7 is Ctrl with Alt, where Ctrl decides the code. Literals such as "\x1b" "a" are
  // split because a hex escape would otherwise swallow the following hex digit.
  const KeyCase cases[] = {
      // Characters and control keys.
      {"a", {'a', 0}},
      {"Z", {'Z', 0}},
      {"\r", keys::kEnter},
      {"\n", keys::kCtrlEnter},
      {"\t", keys::kTab},
      {"\x7f", keys::kBackspace},
      {"\x08", keys::kBackspace},
      {"\x19", keys::kCtrlY},
      {std::string(1, '\0'), keys::kCtrlSpace},
      {"ü", {0x81, 0}},
      {"Ä", {0x8E, 0}},
      {"ß", {0xE1, 0}},
      {"½", {0xAB, 0}},
      // Cursor block, normal and application mode, VT and xterm forms.
      {"\x1b[A", keys::kUp},
      {"\x1b[B", keys::kDown},
      {"\x1b[C", keys::kRight},
      {"\x1b[D", keys::kLeft},
      {"\x1bOA", keys::kUp},
      {"\x1bOD", keys::kLeft},
      {"\x1b[H", keys::kHome},
      {"\x1b[F", keys::kEnd},
      {"\x1bOH", keys::kHome},
      {"\x1bOF", keys::kEnd},
      {"\x1b[1~", keys::kHome},
      {"\x1b[4~", keys::kEnd},
      {"\x1b[7~", keys::kHome},
      {"\x1b[8~", keys::kEnd},
      {"\x1b[2~", keys::kIns},
      {"\x1b[3~", keys::kDel},
      {"\x1b[5~", keys::kPgUp},
      {"\x1b[6~", keys::kPgDn},
      {"\x1b[Z", keys::kShiftTab},
      // Function keys.
      {"\x1bOP", keys::f(1)},
      {"\x1bOQ", keys::f(2)},
      {"\x1bOR", keys::f(3)},
      {"\x1bOS", keys::f(4)},
      {"\x1b[11~", keys::f(1)},
      {"\x1b[15~", keys::f(5)},
      {"\x1b[17~", keys::f(6)},
      {"\x1b[21~", keys::f(10)},
      {"\x1b[23~", {0, 133}},
      {"\x1b[24~", {0, 134}},
      {"\x1b[[A", keys::f(1)},
      {"\x1b[[E", keys::f(5)},
      // Modified function keys: Shift 84-93/135-136, Ctrl 94-103/137-138, Alt 104-113/139-140.
      {"\x1b[1;2P", {0, 84}},
      {"\x1bO2P", {0, 84}},
      {"\x1b[15;2~", {0, 88}},
      {"\x1b[21;2~", {0, 93}},
      {"\x1b[23;2~", {0, 135}},
      {"\x1b[24;2~", {0, 136}},
      {"\x1b[1;5P", {0, 94}},
      {"\x1b[1;5S", {0, 97}},
      {"\x1b[21;5~", {0, 103}},
      {"\x1b[23;5~", {0, 137}},
      {"\x1b[24;5~", {0, 138}},
      {"\x1b[1;3P", {0, 104}},
      {"\x1b[21;3~", {0, 113}},
      {"\x1b[23;3~", {0, 139}},
      {"\x1b[24;3~", {0, 140}},
      {"\x1b\x1b[21~", {0, 113}},  // rxvt: ESC before the sequence is Alt
      // Modified cursor keys.
      {"\x1b[1;5A", {0, 141}},
      {"\x1b[1;5B", {0, 145}},
      {"\x1b[1;5C", {0, 116}},
      {"\x1b[1;5D", {0, 115}},
      {"\x1b[1;5H", {0, 119}},
      {"\x1b[1;5F", {0, 117}},
      {"\x1b[2;5~", {0, 146}},
      {"\x1b[3;5~", {0, 147}},
      {"\x1b[5;5~", {0, 132}},
      {"\x1b[6;5~", {0, 118}},
      {"\x1b[1;3A", {0, 152}},
      {"\x1b[1;3B", {0, 160}},
      {"\x1b[1;3C", {0, 157}},
      {"\x1b[1;3D", {0, 155}},
      {"\x1b[1;3H", {0, 151}},
      {"\x1b[1;3F", {0, 159}},
      {"\x1b[2;3~", {0, 162}},
      {"\x1b[3;3~", {0, 163}},
      {"\x1b[5;3~", {0, 153}},
      {"\x1b[6;3~", {0, 161}},
      {"\x1b[1;2A", keys::kUp},
      {"\x1b[1;7A", {0, 141}},  // Ctrl wins over Alt
      // Alt as ESC + key.
      {"\x1bx", keys::kAltX},
      {"\x1bX", keys::kAltX},
      {"\x1bs", keys::kAltS},
      {"\x1bq", keys::kAltQ},
      {"\x1b"
       "a",
       {0, 30}},
      {"\x1bm", {0, 50}},
      {"\x1b"
       "1",
       {0, 120}},
      {"\x1b"
       "0",
       {0, 129}},
      {"\x1b\r", keys::kAltEnter},
      {"\x1b\x7f", keys::kAltBackspace},
      {"\x1b\t", keys::kAltTab},
      {"\x1b\x1b", keys::kAltEscape},
      {"\x1bO", {0, 24}},
      // Keys with modifiers reported as codes (modifyOtherKeys, CSI u).
      {"\x1b[27;5;13~", keys::kCtrlEnter},
      {"\x1b[27;5;9~", keys::kCtrlTab},
      {"\x1b[27;3;9~", keys::kAltTab},
      {"\x1b[27;5;127~", keys::kCtrlBackspace},
      {"\x1b[13;5u", keys::kCtrlEnter},
      {"\x1b[9;5u", keys::kCtrlTab},
      {"\x1b[120;3u", keys::kAltX},
      {"\x1b[27;3u", keys::kAltEscape},
      // A lone Escape.
      {"\x1b", keys::kEscape},
  };
  for (const KeyCase& c : cases) {
    // True marks the input as finished. Without it the lone ESC and ESC O would ask for more bytes
    // instead of giving Escape and Alt-O.
    DecodeResult r = decode_input(c.bytes, true);
    ASSERT_EQ(r.status, Status::kEvent) << printable(c.bytes);
    EXPECT_TRUE(r.event.is_key()) << printable(c.bytes);
    EXPECT_EQ(r.event.key, c.want)
        << printable(c.bytes) << " gave " << int(r.event.key.ascii) << "/" << int(r.event.key.scan);
    // The length must cover the whole sequence; a byte left over would be read as the next key.
    EXPECT_EQ(r.length, c.bytes.size()) << printable(c.bytes);
  }
}

TEST(KeyDecoder, IncompleteSequencesWaitForMore) {
  // Each prefix can still become something longer: ESC ESC may begin an Alt sequence, "\x1b[M!"
  // lacks two of its three report bytes, and the last bytes of a UTF-8 character may arrive in a
  // later read.
  for (std::string prefix : {"\x1b", "\x1b[", "\x1b[1", "\x1b[1;5", "\x1b[<0;10", "\x1bO", "\x1b[[",
                             "\x1b[M!", "\xc3", "\xe2\x94", "\x1b\x1b"}) {
    EXPECT_EQ(decode_input(prefix, false).status, Status::kNeedMore) << printable(prefix);
  }
  // Complete ones do not wait.
  EXPECT_EQ(decode_input("\x1b[A", false).status, Status::kEvent);
  // No longer sequence starts with ESC x, unlike ESC [ or ESC O, so Alt-X is reported at once.
  EXPECT_EQ(decode_input("\x1bx", false).status, Status::kEvent);
  EXPECT_EQ(decode_input("x", false).status, Status::kEvent);
}

TEST(KeyDecoder, StreamsSplitIntoTheirKeys) {
  struct Case {
    std::string bytes;
    std::vector<Key> want;
  } cases[] = {
      // Typed fast, several keys arrive in one read.
      {"ab\x1b[A\r", {{'a', 0}, {'b', 0}, keys::kUp, keys::kEnter}},
      {"Grüße", {{'G', 0}, {'r', 0}, {0x81, 0}, {0xE1, 0}, {'e', 0}}},
      // ESC [ that does not finish: Escape, then the rest as characters.
      {"\x1b[", {keys::kEscape, {'[', 0}}},
      // ESC + a character without an Alt code: Escape, then the character.
      {"\x1b.", {keys::kEscape, {'.', 0}}},
      {"\x1b\x1b[A", {{0, 152}}},
      // Unknown sequences are skipped whole.
      {"\x1b[99~x", {{'x', 0}}},
      {"\x1b[?1;2cx", {{'x', 0}}},
      // A character without a code page 437 form is skipped.
      {"€x", {{'x', 0}}},
      // Broken UTF-8: the byte is taken as it stands.
      {"\xc3x", {{0xC3, 0}, {'x', 0}}},
  };
  for (const Case& c : cases) {
    std::vector<InputEvent> got = decode_all(c.bytes);
    // Must stop the test on a mismatch, because the loop below indexes the wanted keys by the
    // number received.
    ASSERT_EQ(got.size(), c.want.size()) << printable(c.bytes);
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(got[i].is_key());
      EXPECT_EQ(got[i].key, c.want[i]) << printable(c.bytes) << " key " << i;
    }
  }
}

TEST(KeyDecoder, MouseReports) {
  // In the "<" form a final M is a press and m a release. Ctrl adds 16 to the button number and is
  // dropped, and 64 and 65 come back as cursor keys. In the X10 form " +%" is 32, 43, 37, which
  // gives button 0, column 11, row 5; its release does not say which button, hence kNone.
  struct Case {
    std::string bytes;
    InputEvent want;
  } cases[] = {
      {"\x1b[<0;12;5M", InputEvent::of(MouseEvent{12, 5, MouseButton::kLeft, false})},
      {"\x1b[<0;12;5m", InputEvent::of(MouseEvent{12, 5, MouseButton::kLeft, true})},
      {"\x1b[<1;80;25m", InputEvent::of(MouseEvent{80, 25, MouseButton::kMiddle, true})},
      {"\x1b[<2;1;1m", InputEvent::of(MouseEvent{1, 1, MouseButton::kRight, true})},
      {"\x1b[<16;3;4m", InputEvent::of(MouseEvent{3, 4, MouseButton::kLeft, true})},  // with Ctrl
      {"\x1b[<64;3;4M", InputEvent::of(keys::kUp)},                                   // wheel up
      {"\x1b[<65;3;4M", InputEvent::of(keys::kDown)},                                 // wheel down
      // The older X10 form: button + 32, column + 32, row + 32; 3 is a release.
      {"\x1b[M +%", InputEvent::of(MouseEvent{11, 5, MouseButton::kLeft, false})},
      {"\x1b[M#+%", InputEvent::of(MouseEvent{11, 5, MouseButton::kNone, true})},
  };
  for (const Case& c : cases) {
    // False here shows that a complete report is recognised by its own end, without waiting for
    // further input.
    DecodeResult r = decode_input(c.bytes, false);
    ASSERT_EQ(r.status, Status::kEvent) << printable(c.bytes);
    EXPECT_EQ(r.event, c.want) << printable(c.bytes);
    EXPECT_EQ(r.length, c.bytes.size()) << printable(c.bytes);
  }
  // Motion and wheel releases mean nothing here.
  for (std::string motion : {"\x1b[<32;5;5M", "\x1b[<35;5;5M", "\x1b[<64;3;4m"}) {
    // 32 is the motion flag, so 35 is movement with no button held. Such reports must be consumed
    // in full, or their digits would reach the form as typed keys.
    DecodeResult r = decode_input(motion, false);
    EXPECT_EQ(r.status, Status::kIgnored) << printable(motion);
    EXPECT_EQ(r.length, motion.size());
  }
}

TEST(Keys, NamedKeysHaveThePcCodes) {
  EXPECT_EQ(keys::f(1), (Key{0, 59}));
  EXPECT_EQ(keys::f(10), (Key{0, 68}));
  // F11 and F12 do not follow F10: the codes jump from 68 to 133. The shifted sets have the same
  // gap, so Ctrl-F12 is 138 while Alt-F9 is simply 104 + 8 = 112.
  EXPECT_EQ(keys::f(11), (Key{0, 133}));
  EXPECT_EQ(keys::shift_f(10), (Key{0, 93}));
  EXPECT_EQ(keys::ctrl_f(12), (Key{0, 138}));
  EXPECT_EQ(keys::alt_f(9), (Key{0, 112}));
  // A number beyond F12 gives the empty key instead of a neighbouring code.
  EXPECT_EQ(keys::f(13), Key{});
  EXPECT_EQ(keys::ctrl('y'), keys::kCtrlY);
  // Either letter case gives the same control code: A is 1 and y is 25, the "\x19" decoded above.
  EXPECT_EQ(keys::ctrl('A'), (Key{1, 0}));
  const char* row1 = "qwertyuiop";
  const char* row2 = "asdfghjkl";
  const char* row3 = "zxcvbnm";
  // Alt codes follow the position on a US keyboard, not the alphabet: each row counts up from its
  // own start, so p is 16 + 9 = 25 and a is 30.
  for (int i = 0; row1[i]; ++i) EXPECT_EQ(keys::alt(row1[i]).scan, 16 + i) << row1[i];
  for (int i = 0; row2[i]; ++i) EXPECT_EQ(keys::alt(row2[i]).scan, 30 + i) << row2[i];
  for (int i = 0; row3[i]; ++i) EXPECT_EQ(keys::alt(row3[i]).scan, 44 + i) << row3[i];
  // The decoder test for "\x1b." depends on this gap: with no Alt code for the dot, the bytes
  // become Escape and then the dot.
  EXPECT_TRUE(keys::alt('.').none());
}

}  // namespace
}  // namespace forms
