// The setup program from its start: loading or creating the configuration, the menu bar and its
// pull-downs, saving, the end question and the programs it starts, driven through the headless
// back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "core/config.h"
#include "core/record_files.h"
#include "forms/help_file.h"
#include "platform/fs.h"
#include "platform/memory.h"
#include "setup_fixture.h"
#include "support/work_dir.h"

namespace tbsetup_test {
namespace {

using forms::keys::kAltX;
using forms::keys::kEnter;
using forms::keys::kEscape;

// Compared with the whole of row 1, not a cut of it, so the 80 columns count with their blanks.
// "System" stands at columns 9 to 14, which is why the mouse test clicks at column 11.
const char* const kBarRow =
    "   ≡    System   Areas    User    Announcements    Utilities       Corvendale   ";
const char* const kStatusRow =
    "   F1 Help   F2 Setup sichern                          ALT-X Setup verlassen    ";

// Reads the saved file through decode_config instead of asking st, so a test sees what reached the
// disk. A file longer than the record is accepted here, because the extension block follows it;
// the exact size is a separate check.
core::SystemConfig read_config(const std::string& host_path) {
  std::string bytes = testing_support::read_file(host_path);
  core::ConfigBytes b{};
  EXPECT_GE(bytes.size(), b.size());
  // EXPECT_GE does not end the function, so the copy is bounded by the smaller size. After a short
  // file the rest of b stays zero and the decode still reads a full buffer.
  std::copy_n(bytes.begin(), std::min(bytes.size(), b.size()), b.begin());
  core::SystemConfig c;
  core::decode_config(b, c);
  return c;
}

// Neither tambrl.cfg nor a standard directory exists yet. The keys are queued before setup_run,
// which takes them in order: one for the info box, Enter for the list of directories, ALT-X for
// the end and "j" for JA. The question comes without an edit because the defaults are not on disk.
TEST_F(SetupTest, FirstStartUsesTheDefaultsAndAsksAtTheEndEvenWithoutEdits) {
  keys({ch('x')});  // the info box
  keys({kEnter});   // the one box with the directories made
  keys({kAltX, ch('j')});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  // Goes with the script above: a screen that waited for one more key than expected would find the
  // queue empty.
  EXPECT_EQ(backend.starved_reads(), 0);

  // The info box, the bar and the status line as drawn.
  std::string info = screen_with("Deutsche Version");
  // ASSERT and not EXPECT: on an empty screen row_of gives an empty row, and cols_of would then
  // take a substring starting past its end, which throws.
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(row_of(info, 1), kBarRow);
  EXPECT_EQ(row_of(info, 25), kStatusRow);
  // The box is 36 wide and starts at column 23, so it ends at 58 and leaves 22 columns free on
  // both sides. Called from the menu, the same box stands at column 3 instead.
  EXPECT_EQ(cols_of(row_of(info, 7), 23, 36), "╔══════════════════════════════════╗");
  EXPECT_EQ(cols_of(row_of(info, 9), 23, 36), "║     Tambrelux Setup V0.76.ß      ║");
  EXPECT_EQ(cols_of(row_of(info, 10), 23, 36), "║         Deutsche Version         ║");
  // These 19 columns end at 41. The figure is matched separately from column 42, where 17 columns
  // reach the right border at 58.
  EXPECT_EQ(cols_of(row_of(info, 12), 23, 19), "║ Freier Speicher: ");
  // The free memory fits inside the frame with its unit (its figure moves while the test runs).
  EXPECT_TRUE(std::regex_match(cols_of(row_of(info, 12), 42, 17), std::regex("[0-9]{1,5} (Bytes|KB|MB|GB) *║")))
      << row_of(info, 12);
  EXPECT_EQ(cols_of(row_of(info, 14), 23, 11), "║ Compiled ");

  // The missing default directories are made and listed in one box; no error box follows.
  std::string made = screen_with("Erster Start");
  ASSERT_FALSE(made.empty());
  EXPECT_NE(made.find("Neue Konfiguration: diese Verzeichnisse wurden angelegt:"),
            std::string::npos);
  // The default paths are built from work_path as it stands, so the expected text is not lowered
  // here, unlike in the test of a later start, where the paths come from the file.
  for (const char* sub : {"netmail", "inbound", "outbound", "badfiles", "passthru", "accounts"}) {
    EXPECT_NE(made.find(cp437::glyphs_to_utf8(st.ctx.work_path) + sub + "\\"), std::string::npos)
        << sub;
    EXPECT_TRUE(std::filesystem::is_directory(dir / sub)) << sub;
  }
  EXPECT_FALSE(seen("Fehler Nr."));

  std::string q = screen_with("Setup sichern?");
  ASSERT_FALSE(q.empty());
  // 32 columns from 25 to 56, centred with 24 free on both sides. The tests answer by letter, "j"
  // for JA and "n" for NEIN, or leave with Escape.
  EXPECT_EQ(cols_of(row_of(q, 8), 25, 32), "┌────── BITTE BESTÄTIGEN───────┐");
  EXPECT_EQ(cols_of(row_of(q, 9), 25, 32), "│                              │");
  EXPECT_EQ(cols_of(row_of(q, 10), 25, 32), "│        Setup sichern?        │");
  EXPECT_EQ(cols_of(row_of(q, 12), 25, 32), "│    »  JA  «▄  »  NEIN  «▄    │");
  EXPECT_EQ(cols_of(row_of(q, 13), 25, 32), "│     ▀▀▀▀▀▀▀▀   ▀▀▀▀▀▀▀▀▀▀    │");

  // "JA" wrote the defaults.
  ASSERT_TRUE(testing_support::file_exists(dir / "tambrl.cfg"));
  // read_config would also accept a longer file, so the exact size is checked on its own.
  EXPECT_EQ(testing_support::read_file(dir / "tambrl.cfg").size(), core::kConfigFileSize);
  core::SystemConfig c = read_config(dir / "tambrl.cfg");
  EXPECT_EQ(core::field_text(c.sysop_name), "System Operator");
  EXPECT_EQ(core::field_text(c.netmail_path), st.ctx.work_path + "netmail\\");
  EXPECT_EQ(c.log_level, 1);
  // The field holds CP437, where "ß" is one byte; the plain UTF-8 literal has two and would not
  // compare equal.
  EXPECT_EQ(core::field_text(c.version_text), "Tambrelux V0.76.ß"_cp);
}

// A figure keeps at most five digits: at 100000 the next unit is taken, and the division cuts off
// instead of rounding. 100000 / 1024 is 97.66 and shows as 97 KB. One byte below 100000 KB still
// gives 99999 KB, the next byte gives 97 MB. 23147896832 bytes are 22075.55 MB and show as 22075
// MB.
TEST(SetupInfo, FreeMemoryFitsWithItsUnit) {
  const struct {
    uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 Bytes"},
      {99999, "99999 Bytes"},
      {100000, "97 KB"},
      {100000ull * 1024 - 1, "99999 KB"},
      {100000ull * 1024, "97 MB"},
      {23147896832ull, "22075 MB"},
      {100000ull << 20, "97 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(tbsetup::memory_text(c.bytes), c.shown) << c.bytes;
}

// With a tambrl.cfg present a missing directory is an error to report, not something to create.
// The two removed directories give two boxes, hence two Enters, and ALT-X then ends without a
// question because nothing was changed.
TEST_F(SetupTest, ALaterStartReportsMissingDirectoriesAndMakesNone) {
  testing_support::write_work_config(dir);
  std::filesystem::remove(dir / "netmail");
  std::filesystem::remove(dir / "accounts");
  keys({ch('x'), kEnter, kEnter, kAltX});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_EQ(backend.starved_reads(), 0);
  const std::string work = text::to_lower(st.ctx.work_path);  // paths are folded when read
  EXPECT_TRUE(seen("Netmail \"" + work + "netmail\\\": Fehler Nr.1: "));
  EXPECT_TRUE(seen("Konten \"" + work + "accounts\\\": Fehler Nr.1: "));
  EXPECT_FALSE(seen("Erster Start"));
  EXPECT_FALSE(std::filesystem::exists(dir / "netmail"));
}

// The directories are made beforehand, so no box lists them and the script needs no Enter between
// the info box and ALT-X. The question still comes, since the defaults exist in memory alone.
TEST_F(SetupTest, FirstStartAnsweredNeinWritesNothing) {
  make_standard_dirs();
  keys({ch('x'), kAltX, ch('n')});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_TRUE(seen("Setup sichern?"));
  EXPECT_FALSE(testing_support::file_exists(dir / "tambrl.cfg"));
}

// Both ways out of the menu bar are tried, ALT-X and Escape. Each round gets its own directory,
// back end and Setup, so that neither recorded screens nor loaded state carry over; the fixture's
// st and backend stay unused.
TEST_F(SetupTest, NothingChangedEndsWithoutTheQuestion) {
  for (forms::Key end : {kAltX, kEscape}) {
    SCOPED_TRACE(end.scan);
    testing_support::TempDir work;
    testing_support::write_work_config(work);
    RecordingBackend b;
    forms::Ui u;
    // u keeps a pointer to b, so b is declared first and is destroyed after u and s.
    u.backend = &b;
    tbsetup::Setup s(u);
    s.ctx.work_path = work.dos();
    b.push_key(ch('x'));
    b.push_key(end);
    EXPECT_EQ(tbsetup::setup_run(s), 0);
    for (const std::string& w : b.waits) EXPECT_EQ(w.find("Setup sichern?"), std::string::npos);
    EXPECT_EQ(b.starved_reads(), 0);
  }
}

// Traced: "x" closes the first info box, Escape asks (question 1), Escape rebuilds the bar with a
// second info box, "y" closes it. ALT-X asks (2), Escape returns to the same bar, ALT-X asks (3),
// "n" ends the run.
TEST_F(SetupTest, EscapeInTheEndQuestionGoesBackToTheMenuBar) {
  make_standard_dirs();
  // Escape on the bar asks; Escape there builds the menu bar afresh (with the info box again).
  keys({ch('x'), kEscape, kEscape, ch('y')});
  // ALT-X asks; Escape there goes on with the same bar (no info box).
  keys({kAltX, kEscape, kAltX, ch('n')});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  int info_boxes = 0, questions = 0;
  bool in_info = false;
  for (const std::string& w : backend.waits) {
    bool info = w.find("Deutsche Version") != std::string::npos;
    // An info box that is polled more than once appears in several consecutive waits, so it is
    // counted when it comes up after a screen without it.
    if (info && !in_info) ++info_boxes;
    in_info = info;
    // Questions are counted per wait, without such folding, so a total of three also means that
    // the first wait of each question got its key.
    if (w.find("Setup sichern?") != std::string::npos) ++questions;
  }
  EXPECT_EQ(info_boxes, 2);
  EXPECT_EQ(questions, 3);
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(SetupTest, F2InsideADialogSavesAtOnceAndTheDialogStaysOpen) {
  testing_support::write_work_config(dir);
  // The directory must exist, so that the path typed below is accepted without a further prompt
  // that would swallow the keys meant for later steps.
  testing_support::make_dirs(dir / "mail");
  std::string mail = text::to_lower(dir.dos()) + "mail\\";
  // System, Pfade, a new netmail directory, F2, then out and ALT-X.
  keys({ch('x'), ch('s'), ch('p'), kEnter});
  type(mail);
  // Three keys follow F2: Escape out of the dialog, Escape out of the pull-down, ALT-X. The third
  // wait from the end is therefore the first one after the save.
  keys({kEnter, forms::keys::f(2), kEscape, kEscape, kAltX});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  // The wait after F2 still shows the dialog with the new value.
  std::string after = backend.waits[backend.waits.size() - 3];
  EXPECT_NE(after.find("│ Netmail Inbound: " + cp437::glyphs_to_utf8(mail)), std::string::npos)
      << after;
  // Saved: the end did not ask, the file holds the path.
  EXPECT_FALSE(seen("Setup sichern?"));
  core::SystemConfig c = read_config(dir / "tambrl.cfg");
  EXPECT_EQ(core::field_text(c.netmail_path), mail);
  EXPECT_EQ(backend.starved_reads(), 0);
}

// Left and Right close one pull-down and open its neighbour, and the items without a pull-down
// open their box on the way. The "k" keys close these two boxes, the info box and the one for
// Corvendale. no_sibling makes the latter certain, whatever is installed on the machine.
TEST_F(SetupTest, PullDownsOpenBelowTheirItemsAndLeftRightMoveBetweenThem) {
  testing_support::write_work_config(dir);
  st.no_sibling = true;
  // System; Right: Areas; Right: User; Left twice: System; Left: the info box of "≡".
  keys({ch('x'), ch('s'), forms::keys::kRight, forms::keys::kRight, forms::keys::kLeft,
        forms::keys::kLeft, forms::keys::kLeft, ch('k')});
  // Utilities; Right: Corvendale, which is not available; nothing changed, so Escape ends.
  keys({ch('t'), forms::keys::kRight, ch('k'), kEscape});
  EXPECT_EQ(tbsetup::setup_run(st), 0);

  std::string sys = screen_with("│Verschiedenes│");
  ASSERT_FALSE(sys.empty());
  // "Verschiedenes" has 13 letters, and with the two borders the box is 15 wide. The left edges
  // checked in this test are 5, 12, 22 and 46, one for each pull-down.
  EXPECT_EQ(cols_of(row_of(sys, 2), 5, 15), "┌─────────────┐");
  EXPECT_EQ(cols_of(row_of(sys, 3), 5, 15), "│Addressen    │");
  EXPECT_EQ(cols_of(row_of(sys, 11), 5, 15), "│Linux        │");
  EXPECT_EQ(cols_of(row_of(sys, 12), 5, 15), "│DOS Shell    │");
  EXPECT_EQ(cols_of(row_of(sys, 13), 5, 15), "└─────────────┘");
  std::string areas = screen_with("Gruppendefaults");
  EXPECT_EQ(cols_of(row_of(areas, 3), 12, 18), "│Gruppen         │");
  EXPECT_EQ(cols_of(row_of(areas, 5), 12, 18), "│Arealink Manager│");
  std::string user = screen_with("User Konten");
  EXPECT_EQ(cols_of(row_of(user, 3), 22, 15), "│User Manager │");
  EXPECT_TRUE(seen(" PROGRAMM INFO "));
  std::string util = screen_with("Kontoführung   F3");
  ASSERT_FALSE(util.empty());
  EXPECT_EQ(cols_of(row_of(util, 3), 46, 20), "│Kontoführung   F3 │");
  EXPECT_EQ(cols_of(row_of(util, 14), 46, 20), "│Export            │");
  EXPECT_TRUE(seen(" Nicht verfügbar in dieser Version."));
  EXPECT_EQ(backend.starved_reads(), 0);
}

// Clicks are given as column, row. The dialog opens at column 3 with its first check box in row
// 11, as the options test shows too. Escape then closes the pull-down and ALT-X asks, because the
// click changed an option.
TEST_F(SetupTest, MouseClicksOpenAPullDownAndADialog) {
  testing_support::write_work_config(dir);
  keys({ch('x')});
  backend.push_click(11, 1);   // "System"
  backend.push_click(7, 9);    // "Optionen"
  backend.push_click(7, 11);   // its first check box row: "Scrollboxen wrappen"
  backend.push_click(70, 20);  // outside the dialog: closes it
  keys({kEscape, kAltX, ch('n')});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_TRUE(seen("Scrollboxen wrappen         [x]"));
  EXPECT_TRUE(seen("Setup sichern?"));
  // NEIN leaves the file alone but does not take the change back in memory, so the option can be
  // checked in st after the run.
  EXPECT_EQ(st.ctx.config.options, core::kWrapScrollBoxes);
}

TEST_F(SetupTest, F1ShowsTheHelpPageOfTheDialog) {
  testing_support::write_work_config(dir);
  // The four Escapes close the help page, the dialog, the pull-down and at last the program, which
  // asks nothing because nothing changed.
  keys({ch('x'), ch('s'), ch('p'), forms::keys::kF1, kEscape, kEscape, kEscape, kEscape});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_TRUE(seen("═ Pfade ═"));
  EXPECT_TRUE(seen("Secured und File Inbound dürfen nicht gleich sein."));
}

// Same path as for the dialog above, with "l" for the Linux entry. The dialog itself is checked as
// well, so that a help page opened from elsewhere could not pass.
TEST_F(SetupTest, TheLinuxDialogHasItsHelpPage) {
  testing_support::write_work_config(dir);
  keys({ch('x'), ch('s'), ch('l'), forms::keys::kF1, kEscape, kEscape, kEscape, kEscape});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_TRUE(seen("│ BSO Outbound       :"));
  EXPECT_TRUE(seen("═ Linux ═"));
  EXPECT_TRUE(seen("BSO Outbound: Outbound eines BinkleyTerm-Mailers"));
  EXPECT_TRUE(seen("0 heißt 600 Sekunden."));
}

// Needs no Setup: it reads the help file from the source tree and looks the pages up by number. A
// screen that gets a new help number needs a page in the file and its number in this list.
TEST(SetupHelpFile, EveryScreenHasItsPage) {
  std::string raw;
  std::ifstream in(TAMBRL_SOURCE_DIR "/docs/tbsetup.hlp", std::ios::binary);
  raw.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  ASSERT_FALSE(raw.empty());
  // Opened in binary mode, the raw DOS bytes reach from_dos_text unchanged; the lines are split
  // after the conversion.
  std::vector<std::string> lines = forms::split_help_lines(host::from_dos_text(raw));
  std::vector<int> numbers = {0,   100, 101, 102, 103, 104, 105, 106, 107,
                              108, 109, 110, 111, 203, 300, 600, 601, 700};
  for (int n = 201; n <= 214; ++n) numbers.push_back(n);
  for (int n = 301; n <= 307; ++n) numbers.push_back(n);
  for (int n : numbers) {
    forms::HelpPage page = forms::find_help_page(lines, n, 1);
    ASSERT_TRUE(page.found) << n;
    // Must stop the test on an empty page, because the next check reads lines[0].
    ASSERT_FALSE(page.lines.empty()) << n;
    EXPECT_NE(page.lines[0].kind, forms::HelpLine::kText)
        << "page " << n << " has no title of its own";
    // The screen has 25 rows, so a page of up to 24 fits on it.
    EXPECT_LE(page.height(), 24) << n;
  }
}

// The first box has the focus when the dialog opens. One Tab reaches "Passthrough", three more
// reach "Dupe Records", and another the CLEAN button. The fixture's runner notes the command lines
// and returns 0, so no program is started.
TEST_F(SetupTest, CleanBuildsItsCommandLineFromTheBoxes) {
  testing_support::write_work_config(dir);
  // Utilities, F7: clear "Passthrough" and "Dupe Records", press CLEAN.
  keys({ch('x'), ch('t'), forms::keys::f(7), forms::keys::kTab, forms::keys::kSpace,
        forms::keys::kTab, forms::keys::kTab, forms::keys::kTab, forms::keys::kSpace,
        forms::keys::kTab, kEnter});
  // Tossen and Scannen.
  keys({forms::keys::f(5), forms::keys::f(6), kEscape, kAltX});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  EXPECT_TRUE(seen("│    » CLEAN «▄    │"));
  // Both states of "Passthrough" are found because seen() searches the screens of the whole run,
  // before and after Space.
  EXPECT_TRUE(seen("│ Passthrough  [x] │"));
  EXPECT_TRUE(seen("│ Passthrough  [ ] │"));
  EXPECT_TRUE(seen("│ Dupe Records [ ] │"));
  // The double blank and the trailing one belong to the expected line. run_program copes with
  // them, as its own test shows with the same text.
  EXPECT_EQ(commands,
            (std::vector<std::string>{"tambrl clean  /t /m ", "tambrl toss", "tambrl scan"}));
}

// Covers the order around a command: ask, save, run, read again. Memory and disk must agree before
// the command starts, or its work would rest on an old configuration, and the lists must be
// dropped afterwards, or a later save could write over what it created.
TEST_F(SetupTest, ATambrlCommandOffersToSaveFirstAndReadsWhatItChangedAfter) {
  testing_support::write_work_config(dir);
  dialog_setup();
  ASSERT_EQ(tbsetup::load_config(st), 0);
  ASSERT_EQ(core::areas_read(st.ctx), 0);
  EXPECT_TRUE(st.ctx.areas.empty());
  // The stand-in for the toss sees the saved change and creates an area, as a toss can.
  std::string level_seen;
  // Replaces the fixture's runner. It reads the file while the "command" runs, so level_seen
  // proves that the save came first. The captures by reference hold because the calls are made
  // within this test.
  st.runner = [&](const std::string& line) {
    commands.push_back(line);
    level_seen = std::to_string(read_config(dir / "tambrl.cfg").log_level);
    // A second Context plays the other process. st.ctx can learn of the new area solely through
    // the file.
    core::Context other;
    other.work_path = st.ctx.work_path;
    core::AreaRecord a;
    core::set_field(a.area_name, "FROMTOSS");
    other.areas = {a};
    other.flags.loaded[core::kKindAreas] = other.flags.changed[core::kKindAreas] = true;
    // The result of the write becomes the exit code of the command, so the check for 0 below
    // covers the write too.
    return core::areas_write(other);
  };

  // An unsaved change: Escape at the question runs nothing.
  st.ctx.config.log_level = core::kLogDebug;
  keys({kEscape});
  // -2 tells "not run, the user went back" apart from an exit code of the command and from the -1
  // for a program that cannot be started.
  EXPECT_EQ(tbsetup::run_tambrl(st, "tambrl toss"), -2);
  EXPECT_TRUE(commands.empty());
  EXPECT_TRUE(seen("Setup sichern?"));

  // JA saves first, then the command runs, then the lists are read again from disk.
  keys({ch('j')});
  EXPECT_EQ(tbsetup::run_tambrl(st, "tambrl toss"), 0);
  EXPECT_EQ(commands, std::vector<std::string>{"tambrl toss"});
  EXPECT_EQ(level_seen, std::to_string(core::kLogDebug));
  // The list is marked as not loaded, so the next areas_read goes to the disk and finds the area
  // instead of keeping the empty list from before.
  EXPECT_FALSE(st.ctx.flags.loaded[core::kKindAreas]);
  ASSERT_EQ(core::areas_read(st.ctx), 0);
  ASSERT_EQ(st.ctx.areas.size(), 1u);
  EXPECT_STREQ(st.ctx.areas[0].area_name, "FROMTOSS");
  EXPECT_EQ(st.ctx.config.log_level, core::kLogDebug);
  EXPECT_FALSE(tbsetup::config_differs(st));

  // Without changes it runs at once, without the question.
  const std::size_t waits = backend.waits.size();
  EXPECT_EQ(tbsetup::run_tambrl(st, "tambrl scan"), 0);
  // The same number of waits means that not a single key was waited for.
  EXPECT_EQ(backend.waits.size(), waits);
  EXPECT_EQ(commands.back(), "tambrl scan");
}

// The one test here with a real child process. It pins down the splitting into words, the exit
// code, and the screen, which must come back with text and colours as they were.
TEST_F(SetupTest, RunProgramHandsTheScreenOverAndRestoresIt) {
  // A stand-in for tambrl that records its words.
  std::string script = dir / "fake-tambrl";
  testing_support::write_file(script,
                              "#!/bin/sh\necho \"$#:$*\" > " + (dir / "args") + "\nexit 7\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  st.tambrl_host_path = script;
  // Without a runner run_program starts the program itself, and tambrl_host_path stands in for the
  // word "tambrl".
  st.runner = nullptr;
  ui.screen.write_text(10, 10, "vorher", 0x1E);
  std::string before = ui.screen.row_text(10);
  EXPECT_EQ(tbsetup::run_program(st, "tambrl clean  /t /m "), 7);
  // The script writes its argument count and the arguments: "clean", "/t" and "/m" make 3, so the
  // double and the trailing blank produced no empty argument.
  EXPECT_EQ(testing_support::read_file(dir / "args"), "3:clean /t /m\n");
  EXPECT_EQ(ui.screen.row_text(10), before);
  EXPECT_EQ(ui.screen.cell(10, 10).attr, 0x1E);
  EXPECT_EQ(backend.suspends(), 1);
  EXPECT_EQ(tbsetup::run_program(st, "no-such-program-anywhere /x"), -1);
}

// The counts passed include the program name, as in main. "/NOCORVENX" shows that the whole word
// must match, not its beginning.
TEST_F(SetupTest, CorvendaleIsNotAvailableWithTheOptionOrWhenMissing) {
  const char* lower[] = {"tbsetup", "/nocorven"};
  const char* other[] = {"tbsetup", "/NOCORVENX", "x"};
  EXPECT_TRUE(tbsetup::has_no_sibling_option(2, lower));
  EXPECT_FALSE(tbsetup::has_no_sibling_option(3, other));

  testing_support::write_work_config(dir);
  st.no_sibling = true;
  keys({ch('x'), ch('o'), ch('k'), kAltX});
  EXPECT_EQ(tbsetup::setup_run(st), 0);
  std::string box = screen_with(" Nicht verfügbar in dieser Version.");
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(cols_of(row_of(box, 2), 22, 38), "╒════════════════════════════════════╕");
  EXPECT_TRUE(commands.empty());
}

// Five bytes are too few for the record. The one Enter closes the error box, and the run ends
// before the info box or the menu bar wants a key.
TEST_F(SetupTest, AnUnreadableConfigurationEndsWithExitCode3) {
  testing_support::write_file(dir / "tambrl.cfg", "short");
  keys({kEnter});
  EXPECT_EQ(tbsetup::setup_run(st), 3);
  EXPECT_TRUE(seen("nicht lesen! Fehler Nr."));
}

// dialog_setup fills the configuration without reading a file, so the two flags are set by hand to
// make it count as loaded and changed. "j" asks for the save and Enter closes the error box.
TEST_F(SetupTest, AFailedSaveAtTheEndKeepsTheProgramRunning) {
  dialog_setup();
  st.ctx.flags.loaded[core::kKindConfig] = true;
  st.ctx.flags.changed[core::kKindConfig] = true;
  // With an entry inside it, the directory can be neither written as a file nor replaced by one,
  // whatever rights the test runs with.
  testing_support::make_dirs(dir / "tambrl.cfg/blocked");  // a directory where the file goes
  keys({ch('j'), kEnter});
  // 0 means go on and 1 means end; the Linux dialog's test sees the 1 after a save that worked.
  // Ending here would lose the changes.
  EXPECT_EQ(tbsetup::end_question(st), 0);
  EXPECT_TRUE(seen("Kann \""));
  EXPECT_EQ(st.sys.form_depth, 1);
}

// The environment variable wins over the program's own directory, but it must name an existing
// one, else the result is 1. After unsetenv the directory of the program is taken, and "\x\bin\"
// passes although it does not exist.
TEST(SetupStart, WorkPathAndHelpFileName) {
  EXPECT_EQ(tbsetup::help_file_name("/Opt/Tambrl/bin/tbsetup"), "\\opt\\tambrl\\bin\\tbsetup.hlp");
  testing_support::TempDir d;
  core::Context ctx;
  setenv("TBSETUP_TEST_WORK", d.path().c_str(), 1);
  EXPECT_EQ(tbsetup::set_work_path(ctx, "/x/tbsetup", "TBSETUP_TEST_WORK"), 0);
  EXPECT_EQ(ctx.work_path, text::to_lower(d.dos()));
  setenv("TBSETUP_TEST_WORK", (d.path() + "/missing").c_str(), 1);
  EXPECT_EQ(tbsetup::set_work_path(ctx, "/x/tbsetup", "TBSETUP_TEST_WORK"), 1);
  unsetenv("TBSETUP_TEST_WORK");
  EXPECT_EQ(tbsetup::set_work_path(ctx, "/X/bin/tbsetup", "TBSETUP_TEST_WORK"), 0);
  EXPECT_EQ(ctx.work_path, "\\x\\bin\\");
}

// Runs the built program, expected in the same directory as tambrl. The output is compared whole,
// so the message must come as plain text before a screen is drawn, with the same exit code as an
// unreadable configuration.
TEST(SetupProgram, AWorkPathThatIsNoDirectoryEndsWithExitCode3) {
  std::string bin = TAMBRL_BIN;
  bin = bin.substr(0, bin.rfind('/')) + "/tbsetup";
  if (!testing_support::file_exists(bin)) GTEST_SKIP() << "tbsetup is not built";
  testing_support::RunResult r =
      testing_support::run({bin}, {{"TAMBRL", "/nonexistent/tbsetup/work"}});
  EXPECT_EQ(r.exit_code, 3);
  EXPECT_EQ(
      r.out,
      "\"Arbeitspfad aus Environment\": Fehler Nr.1: Datei oder Verzeichnis existiert nicht.\n");
}

}  // namespace
}  // namespace tbsetup_test
