// The dialogs of the System pull-down, each opened as from its pull-down entry and driven with
// keys on the headless back end.
#include "tbsetup/system_screens.h"

#include <gtest/gtest.h>

#include "core/address.h"
#include "core/config.h"
#include "core/config_ext.h"
#include "setup_fixture.h"
#include "support/work_dir.h"
#include "tbsetup/menus.h"

namespace tbsetup_test {
namespace {

using forms::keys::kDown;
using forms::keys::kEnter;
using forms::keys::kEscape;
using forms::keys::kSpace;
using forms::keys::kTab;

// A point of 0 is the node itself, so most addresses are given with three numbers.
core::NodeAddress addr(uint16_t z, uint16_t n, uint16_t f, uint16_t p = 0) { return core::NodeAddress{z, n, f, p}; }

// Missing parts come from the main address 1:100/10. "200" is taken as a node and gives 1:100/200;
// ".3" is a point and gives 1:100/10.3. The full form with ".0" is stored and shown as the plain
// node.
TEST_F(SetupTest, AddressFieldsAreCompletedFromTheOwnAddress) {
  dialog_setup(5, 3);
  st.ctx.config.main_address = addr(1, 100, 10);
  st.ctx.config.domains = {};
  // AKA 1, AKA 21, AKA 2, AKA 22 in turn (Tab walks from field to field).
  keys({kTab, kTab, kEnter});
  type("200");
  keys({kTab});
  type(".3");
  keys({kTab, kTab});
  type("1:100/200.0");
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::address_menu(st), 0);

  const core::SystemConfig& c = st.ctx.config;
  // AKA n is stored at index n - 1, so AKA 21 is aka[20]. AKA 2 was passed with Tab and left
  // empty, and it stays the zero address.
  EXPECT_EQ(c.aka[0], addr(1, 100, 200));
  EXPECT_EQ(c.aka[20], addr(1, 100, 10, 3));
  EXPECT_EQ(c.aka[1], core::NodeAddress{});
  EXPECT_EQ(c.aka[21], addr(1, 100, 200));
  EXPECT_EQ(c.main_address, addr(1, 100, 10));
  // The completed texts as the fields showed them.
  std::string s = backend.waits.back();
  std::string top = "┌";
  // 72 dashes and two corners make the 74 columns of the frame.
  for (int i = 0; i < 72; ++i) top += "─";
  EXPECT_EQ(cols_of(row_of(s, 1), 1, 74), top + "┐");
  EXPECT_NE(s.find("│Sysopname   : System Operator"), std::string::npos) << s;
  EXPECT_NE(s.find("│Hauptadresse: 1:100/10 "), std::string::npos) << s;
  EXPECT_NE(s.find("│AKA  1: 1:100/200                 ■ AKA 21: 1:100/10.3                ■ │"), std::string::npos) << s;
  EXPECT_NE(s.find("│AKA  2:                           ■ AKA 22: 1:100/200                 ■ │"), std::string::npos) << s;
}

// The first row, 1 to 6 Fidonet, gets zone 0 in its "Von" field. The rows with a zone move up, 144
// and then 246, and the edited row follows them with its other values kept.
TEST_F(SetupTest, AnEditedDomainRowWithZoneZeroGoesToTheEnd) {
  dialog_setup(5, 4);
  keys({kEnter});
  type("0");
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::domains_menu(st), 0);
  const auto& d = st.ctx.config.domains;
  EXPECT_EQ(d[0].zone_from, 144);
  EXPECT_EQ(core::field_text(d[0].domain_name), "Gamesnet");
  EXPECT_EQ(d[1].zone_from, 246);
  EXPECT_EQ(d[2].zone_from, 0);
  EXPECT_EQ(d[2].zone_to, 6);
  EXPECT_EQ(core::field_text(d[2].domain_name), "Fidonet");
  // The first wait shows the table before the edit, hence still "Von 1".
  std::string s = backend.waits.front();
  EXPECT_EQ(cols_of(row_of(s, 6), 1, 61), "│Von 1     Bis 6     Domain Fidonet                       ■ │");
}

// The sorting belongs to an edit. A table that was stored in another order and merely looked at
// must come back as it was, or opening the dialog would count as a change.
TEST_F(SetupTest, AnUnchangedDomainTableKeepsItsOrder) {
  dialog_setup(5, 4);
  std::swap(st.ctx.config.domains[0], st.ctx.config.domains[1]);
  keys({kEscape});
  tbsetup::domains_menu(st);
  EXPECT_EQ(st.ctx.config.domains[0].zone_from, 144);
  EXPECT_EQ(st.ctx.config.domains[1].zone_from, 1);
}

// Enter at the end of the field brings up the prompt, and Space creates the directory. Both
// missing levels, "neu" and "sub", are made in one go.
TEST_F(SetupTest, ALogFileInAMissingDirectoryIsCreatedWithSpace) {
  dialog_setup(5, 5);
  std::string log = text::to_lower(st.ctx.work_path) + "neu\\sub\\tb.log";
  keys({kEnter});
  type(log);
  keys({kEnter, kSpace, kEscape});
  EXPECT_EQ(tbsetup::filename_menu(st), 0);
  EXPECT_TRUE(seen(cp437::glyphs_to_utf8(log) + ": Pfad existiert nicht. SPACE erzeugt."));
  EXPECT_EQ(core::field_text(st.ctx.config.log_file), log);
  EXPECT_TRUE(testing_support::file_exists(dir / "neu/sub"));
}

// The keys for two calls are queued in advance. In the first, "n" refuses and leads back into the
// field, one Escape leaves it and another closes the dialog. In the second, Space tries to create
// the directory and fails, Enter closes the error box, and two Escapes follow as before.
TEST_F(SetupTest, AnotherKeyThanSpaceSendsBackIntoTheField) {
  dialog_setup(5, 5);
  keys({kEnter});
  type(st.ctx.work_path + "neu\\tb.log");
  keys({kEnter, ch('n'), kEscape, kEscape});
  // A directory that cannot be made: its parent is a file.
  testing_support::write_file(dir / "datei", "x");
  keys({kEnter});
  type(st.ctx.work_path + "datei\\sub\\tb.log");
  keys({kEnter, kSpace, kEnter, kEscape, kEscape});
  tbsetup::filename_menu(st);
  tbsetup::filename_menu(st);
  EXPECT_FALSE(testing_support::file_exists(dir / "neu"));
  EXPECT_TRUE(seen("datei\\sub\\\" nicht erzeugen! Fehler Nr."));
  EXPECT_EQ(backend.starved_reads(), 0);
}

// At most one of the two options may be set: choosing one clears the other, and choosing the set
// one again leaves both off. The remaining bits, such as kKillMailsToRobot, must survive this.
// Five steps down from the first box lie "Areadesc immer", six down "Nur fehlende Beschreibung".
TEST_F(SetupTest, TheTwoDescriptionOptionsExcludeEachOther) {
  struct Case {
    uint16_t before;
    std::vector<forms::Key> keys;
    uint16_t after;
  } cases[] = {
      // "Scrollboxen wrappen" on, then "Nur fehlende Beschreibung" clears "Areadesc immer".
      {core::kAlwaysUseAreadesc | core::kKillMailsToRobot,
       {kSpace, kDown, kDown, kDown, kDown, kDown, kDown, kSpace},
       core::kWrapScrollBoxes | core::kOnlyMissingDescription | core::kKillMailsToRobot},
      // Choosing the set one clears it.
      {core::kOnlyMissingDescription, {kDown, kDown, kDown, kDown, kDown, kDown, kSpace}, 0},
      {0, {kDown, kDown, kDown, kDown, kDown, kSpace}, core::kAlwaysUseAreadesc},
  };
  for (const Case& c : cases) {
    // Run again for each case, so that the cursor and the defaults start afresh; the options are
    // set after it because it overwrites them.
    dialog_setup(5, 9);
    st.ctx.config.options = c.before;
    for (forms::Key k : c.keys) backend.push_key(k);
    backend.push_key(kEscape);
    EXPECT_EQ(tbsetup::options_menu(st), 0);
    EXPECT_EQ(st.ctx.config.options, c.after) << c.before;
  }
  std::string s = backend.waits.back();
  // The last screen belongs to the last case, so "Areadesc" is on and the others are off. Rows 11,
  // 16 and 17 match zero, five and six steps down.
  EXPECT_EQ(cols_of(row_of(s, 10), 3, 35), "┌─────────────────────────────────┐");
  EXPECT_EQ(cols_of(row_of(s, 11), 3, 35), "│ Scrollboxen wrappen         [ ] │");
  EXPECT_EQ(cols_of(row_of(s, 16), 3, 35), "│ Verwende \"Areadesc\" immer   [x] │");
  EXPECT_EQ(cols_of(row_of(s, 17), 3, 35), "│ Nur fehlende Beschreibung   [ ] │");
}

// The first Enter opens the row, the second its level field. After Escape and "j" the zero is
// refused with a box, which Enter closes, and the row is still open. Escape and "n" then drop the
// edit, so level 1 is still stored.
TEST_F(SetupTest, ARepackRowWithLevelZeroIsRefused) {
  dialog_setup(5, 7);
  keys({kEnter, kEnter});
  type("0");
  keys({kEnter, kEscape, ch('j'), kEnter, kEscape, ch('n'), kEscape});
  EXPECT_EQ(tbsetup::edit_repack_msgs(st), 0);
  EXPECT_TRUE(seen("Errorlevel muß ungleich null sein!"));
  EXPECT_EQ(st.ctx.config.repack_errors[0].error_level, 1);

  // The first wait shows the table untouched. Unused rows are drawn as dots, and the counter below
  // names the current row and the 20 rows of the table.
  std::string table = backend.waits.front();
  EXPECT_EQ(cols_of(row_of(table, 4), 3, 46), "Lev Entf  Aufheb  Fehlermeldung               ");
  EXPECT_EQ(cols_of(row_of(table, 5), 3, 46), "  1│nein │ja   │File not found                ");
  EXPECT_EQ(cols_of(row_of(table, 10), 3, 46), "  6│ja   │nein │UNPACK error                  ");
  EXPECT_EQ(cols_of(row_of(table, 18), 3, 46), "...│.....│.....│..............................");
  EXPECT_NE(row_of(table, 19).find("    1/   20"), std::string::npos) << table;
}

// The first row goes from level 1 to 99. It moves behind the 12 others in use, to index 12, and
// level 2 becomes the first.
TEST_F(SetupTest, AStoredRepackRowIsSortedByLevel) {
  dialog_setup(5, 7);
  keys({kEnter, kEnter});
  type("99");
  keys({kTab, kSpace, kEscape, ch('j'), kEscape});
  tbsetup::edit_repack_msgs(st);
  const auto& rows = st.ctx.config.repack_errors;
  EXPECT_EQ(rows[0].error_level, 2);
  EXPECT_EQ(rows[12].error_level, 99);
  EXPECT_EQ(core::field_text(rows[12].error_message), "File not found");
  EXPECT_EQ(rows[12].error_action, core::kRepackMark);  // AUFHEBEN, then on to MARKIERE
  // Level 0 marks an unused row. Such rows stay behind the used ones, so 99 is not sorted after
  // them.
  EXPECT_EQ(rows[13].error_level, 0);
}

// The choice lives in the low byte, which goes from 0x01 to 0x02. The 0x01 in the high byte
// belongs to something else and must be kept.
TEST_F(SetupTest, NichtZumSelbenTypKeepsTheOtherBitsOfTheRepackMode) {
  dialog_setup(5, 7);
  st.ctx.config.repack_mode = 0x0101;
  keys({kSpace, kEscape});
  EXPECT_EQ(tbsetup::repack_menu(st), 0);
  EXPECT_EQ(st.ctx.config.repack_mode, 0x0102);
  std::string s = backend.waits.back();
  EXPECT_NE(row_of(s, 11).find("Umpackmodus     : NICHT ZUM SELBEN TYP"), std::string::npos) << s;
  EXPECT_NE(row_of(s, 11).find("»Editiere Fehlermeldungen«"), std::string::npos) << s;
}

// The third field is the secured inbound. The typed path is lowered and gets its backslash first,
// and so equals the unsecured one. Escape is then answered with a box instead of closing the
// dialog.
TEST_F(SetupTest, EqualInboundsAreRefusedUntilTheyDiffer) {
  make_standard_dirs();
  dialog_setup(5, 6);
  keys({kDown, kDown, kEnter});
  type(st.ctx.work_path + "INBOUND");  // typed without the backslash, in upper case
  keys({kEnter, kEscape, kEnter});
  // The second round starts from the first field again. CTRL-Y clears the path, and an empty one
  // does not count as equal, so Escape now closes the dialog.
  keys({kDown, kDown, kEnter, forms::keys::kCtrlY, kEnter, kEscape});
  EXPECT_EQ(tbsetup::path_menu(st), 0);
  EXPECT_TRUE(seen("Secured und Unsecured Inbound dürfen nicht gleich sein!"));
  EXPECT_TRUE(seen("│ Secured Inbound: " + cp437::glyphs_to_utf8(text::to_lower(st.ctx.work_path)) + "inbound\\"));
  EXPECT_EQ(core::field_text(st.ctx.config.secured_inbound_path), "");
  EXPECT_EQ(backend.starved_reads(), 0);
}

// "ZZZ" is lowered and "q" raised when stored. The changed row moves from the first place behind
// the 13 other packers, to index 13, and the empty rows stay after it.
TEST_F(SetupTest, AnEditedPackerIsStoredInExtensionOrder) {
  dialog_setup(5, 8);
  // A copy, taken before the dialog moves the rows, since the table's first place holds another
  // packer afterwards.
  std::string first(core::field_text(st.ctx.config.packers[0].extension));
  keys({kEnter, kEnter});
  type("ZZZ");
  keys({kTab});
  type("q");
  keys({kEnter, kEscape, ch('j'), kEscape});
  EXPECT_EQ(tbsetup::packers_menu(st), 0);
  const auto& p = st.ctx.config.packers;
  EXPECT_EQ(core::field_text(p[13].extension), "zzz");
  EXPECT_EQ(p[13].type_char, 'Q');
  EXPECT_EQ(core::field_text(p[14].extension), "");
  EXPECT_NE(core::field_text(p[0].extension), first);
  std::string table = backend.waits.front();
  EXPECT_EQ(cols_of(row_of(table, 5), 3, 75),
            first + "│A│PKXARC -xr $ARCHIVE$ $TEMPPATH$ $│PKARC a $ARCHIVE$ $TEMPPATH$$FILE│ ");
}

// The dialog edits texts, while the configuration holds single characters and a number, so the
// values must be copied back when it closes. "<>" is split into two brackets.
TEST_F(SetupTest, MiscellaneousCopiesTheCharacterFieldsBack) {
  dialog_setup(5, 10);
  // Tab enters the next text field at once; a number field is entered with Enter.
  keys({kEnter});
  type("<>");
  keys({kTab, kEnter});
  type("3");
  keys({kTab});
  type("_");
  keys({kTab});
  type("|");
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::misc_menu(st), 0);
  const core::SystemConfig& c = st.ctx.config;
  EXPECT_EQ(c.counter_brackets[0], '<');
  EXPECT_EQ(c.counter_brackets[1], '>');
  EXPECT_EQ(c.counter_length, 3);
  EXPECT_EQ(c.counter_filler, '_');
  EXPECT_EQ(c.continuation_mark, '|');
  // The first screen has the defaults: brackets "[]", length 2 and filler "0".
  std::string s = backend.waits.front();
  EXPECT_NE(row_of(s, 12).find("│ Downloadzähler       : Klammern: [] Länge : 2 Füller: 0 │"), std::string::npos)
      << s;
}

// The Linux dialog on a real tambrl.cfg: a path typed the Linux way is stored in the DOS form,
// switching the outbound on suggests a day's wait for TICs, and an edit of the extension alone
// is asked about at the end and written into the block after the record.
TEST_F(SetupTest, TheLinuxDialogEditsTheExtensionBlockAndItIsSaved) {
  testing_support::write_work_config(dir);
  testing_support::make_dirs(dir / "bso");
  dialog_setup(5, 12);
  // Replaces the defaults of dialog_setup with the file's contents, so that config_differs later
  // reports the edits made here and nothing else.
  ASSERT_EQ(tbsetup::load_config(st), 0);

  keys({kEnter});
  type(dir.path() + "/bso");  // without the trailing slash
  keys({kTab, kEnter});
  type("2");
  keys({kTab, kTab, kEnter});
  type("30");
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::linux_menu(st), 0);
  const std::string outbound = text::to_lower(st.ctx.work_path) + "bso\\";
  const core::ConfigExtension& ext = st.ctx.config_ext;
  EXPECT_EQ(core::field_text(ext.bso_outbound), outbound);
  EXPECT_EQ(ext.bso_zone, 2);
  // The field was passed with Tab, so the 24 hours come from the suggestion that follows a filled
  // outbound.
  EXPECT_EQ(ext.tic_wait_hours, tbsetup::kSuggestedTicWaitHours);
  EXPECT_EQ(ext.lock_wait_seconds, 30);
  const std::string shown = backend.waits.back();
  EXPECT_NE(shown.find("│ BSO Outbound       : " + cp437::glyphs_to_utf8(outbound)),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("│ TIC wartet auf File: 24    Stunden (0: sofort nach Bad Files)"),
            std::string::npos)
      << shown;
  EXPECT_EQ(backend.starved_reads(), 0);

  // Only the extension changed: the end question asks, and "JA" writes it.
  EXPECT_TRUE(tbsetup::config_differs(st));
  keys({ch('j')});
  // 1 lets the program end: the save worked.
  EXPECT_EQ(tbsetup::end_question(st), 1);
  EXPECT_TRUE(seen("Setup sichern?"));
  const std::string after = testing_support::read_file(dir / "tambrl.cfg");
  ASSERT_EQ(after.size(), core::kConfigFileSize);
  // The record as it stood (its texts as reading folded them), then the block.
  EXPECT_TRUE(after.compare(
                  core::kConfigShortUpdateSize,
                  core::kConfigRecordSize - core::kConfigShortUpdateSize,
                  reinterpret_cast<const char*>(st.snapshot.data()) + core::kConfigShortUpdateSize,
                  core::kConfigRecordSize - core::kConfigShortUpdateSize) == 0);
  // Three 16-bit numbers, low byte first: zone 2, wait 0x18 = 24 hours, lock wait 0x1e = 30
  // seconds. The length 6 is given because a string literal would otherwise end at its first zero
  // byte.
  EXPECT_EQ(after.substr(core::kConfigRecordSize + 86, 6),
            std::string("\x02\x00\x18\x00\x1e\x00", 6));
  std::string block = std::string("TBLX\x01\x00", 6) + outbound;
  // The 6 bytes in front leave 80 for the path, filled up with zeros so that the numbers start at
  // offset 86.
  block.resize(86, '\0');
  block += std::string("\x02\x00\x18\x00\x1e\x00", 6);
  // The rest up to the fixed file size must be zero too, as the whole block is compared.
  block.resize(core::kConfigFileSize - core::kConfigRecordSize, '\0');
  EXPECT_TRUE(after.substr(core::kConfigRecordSize) == block);
  // Saving must also renew the snapshot, else the next end question would ask again.
  EXPECT_FALSE(tbsetup::config_differs(st));
}

// What counts is the change from an empty outbound to a filled one. A wait that is already set, or
// an outbound that was on before, keeps its value, even a 0. The directory exists, so no prompt
// takes the keys.
TEST_F(SetupTest, TheTicWaitIsSuggestedOnlyWhenTheOutboundIsSwitchedOnWithoutAWait) {
  testing_support::make_dirs(dir / "bso");
  struct Case {
    const char* outbound_before;
    uint16_t wait_before;
    const char* typed;
    uint16_t wait_after;
  } cases[] = {
      {"", 0, "bso", 24},    // switched on: the suggestion
      {"", 5, "bso", 5},     // a wait of its own stays
      {"", 0, "", 0},        // left off
      {"bso", 0, "bso", 0},  // was on already: the sysop chose 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.outbound_before) + "/" + c.typed);
    dialog_setup(5, 12);
    const std::string work = text::to_lower(st.ctx.work_path);
    // dialog_setup resets the main configuration but not the extension, so without this line a
    // case would start with the outbound and wait of the one before.
    st.ctx.config_ext = core::ConfigExtension{};
    if (c.outbound_before[0])
      core::set_field(st.ctx.config_ext.bso_outbound, work + c.outbound_before + "\\");
    st.ctx.config_ext.tic_wait_hours = c.wait_before;
    if (c.typed[0]) {
      // CTRL-Y empties the field first. In the last case the same path is typed again, which still
      // is no switching on.
      keys({kEnter, forms::keys::kCtrlY});
      type(work + c.typed);
    }
    keys({kTab, kEscape});
    tbsetup::linux_menu(st);
    EXPECT_EQ(st.ctx.config_ext.tic_wait_hours, c.wait_after);
  }
  EXPECT_EQ(backend.starved_reads(), 0);
}

// The path is given as the host has it, with its trailing slash. It is stored lowered, with
// backslashes and a single one at the end.
TEST_F(SetupTest, APathTypedWithSlashesIsStoredWithBackslashes) {
  make_standard_dirs();
  dialog_setup(5, 6);
  keys({kEnter});
  type(dir.path() + "/netmail/");
  keys({kEnter, kEscape});
  EXPECT_EQ(tbsetup::path_menu(st), 0);
  EXPECT_EQ(core::field_text(st.ctx.config.netmail_path),
            text::to_lower(st.ctx.work_path) + "netmail\\");
  EXPECT_EQ(backend.starved_reads(), 0);
}

// The fields of a newer layout cannot be shown or written back correctly, so a message replaces
// the dialog. One Enter closes it, and no key is needed for a form behind it.
TEST_F(SetupTest, ABlockOfAnUnknownVersionIsNotEdited) {
  dialog_setup(5, 12);
  st.ctx.config_ext.unknown_version = true;
  st.ctx.config_ext.kept[0] = 'T';
  keys({kEnter});
  EXPECT_EQ(tbsetup::linux_menu(st), 0);
  EXPECT_TRUE(seen("Die Linux-Erweiterung in tambrl.cfg stammt von einer neueren Version"));
  EXPECT_FALSE(seen("BSO Outbound"));
  EXPECT_EQ(backend.starved_reads(), 0);
}

}  // namespace
}  // namespace tbsetup_test
