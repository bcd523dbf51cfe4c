// The dialogs of the System pull-down, each opened as from its pull-down entry and driven with
// keys on the headless back end.
#include <gtest/gtest.h>

#include "core/address.h"
#include "core/config.h"
#include "setup_fixture.h"
#include "tbsetup/system_screens.h"

namespace tbsetup_test {
namespace {

using forms::keys::kDown;
using forms::keys::kEnter;
using forms::keys::kEscape;
using forms::keys::kSpace;
using forms::keys::kTab;

core::NodeAddress addr(uint16_t z, uint16_t n, uint16_t f, uint16_t p = 0) { return core::NodeAddress{z, n, f, p}; }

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
  EXPECT_EQ(c.aka[0], addr(1, 100, 200));
  EXPECT_EQ(c.aka[20], addr(1, 100, 10, 3));
  EXPECT_EQ(c.aka[1], core::NodeAddress{});
  EXPECT_EQ(c.aka[21], addr(1, 100, 200));
  EXPECT_EQ(c.main_address, addr(1, 100, 10));
  // The completed texts as the fields showed them.
  std::string s = backend.waits.back();
  std::string top = "┌";
  for (int i = 0; i < 72; ++i) top += "─";
  EXPECT_EQ(cols_of(row_of(s, 1), 1, 74), top + "┐");
  EXPECT_NE(s.find("│Sysopname   : System Operator"), std::string::npos) << s;
  EXPECT_NE(s.find("│Hauptadresse: 1:100/10 "), std::string::npos) << s;
  EXPECT_NE(s.find("│AKA  1: 1:100/200                 ■ AKA 21: 1:100/10.3                ■ │"), std::string::npos) << s;
  EXPECT_NE(s.find("│AKA  2:                           ■ AKA 22: 1:100/200                 ■ │"), std::string::npos) << s;
}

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
  std::string s = backend.waits.front();
  EXPECT_EQ(cols_of(row_of(s, 6), 1, 61), "│Von 1     Bis 6     Domain Fidonet                       ■ │");
}

TEST_F(SetupTest, AnUnchangedDomainTableKeepsItsOrder) {
  dialog_setup(5, 4);
  std::swap(st.ctx.config.domains[0], st.ctx.config.domains[1]);
  keys({kEscape});
  tbsetup::domains_menu(st);
  EXPECT_EQ(st.ctx.config.domains[0].zone_from, 144);
  EXPECT_EQ(st.ctx.config.domains[1].zone_from, 1);
}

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
    dialog_setup(5, 9);
    st.ctx.config.options = c.before;
    for (forms::Key k : c.keys) backend.push_key(k);
    backend.push_key(kEscape);
    EXPECT_EQ(tbsetup::options_menu(st), 0);
    EXPECT_EQ(st.ctx.config.options, c.after) << c.before;
  }
  std::string s = backend.waits.back();
  EXPECT_EQ(cols_of(row_of(s, 10), 3, 35), "┌─────────────────────────────────┐");
  EXPECT_EQ(cols_of(row_of(s, 11), 3, 35), "│ Scrollboxen wrappen         [ ] │");
  EXPECT_EQ(cols_of(row_of(s, 16), 3, 35), "│ Verwende \"Areadesc\" immer   [x] │");
  EXPECT_EQ(cols_of(row_of(s, 17), 3, 35), "│ Nur fehlende Beschreibung   [ ] │");
}

TEST_F(SetupTest, ARepackRowWithLevelZeroIsRefused) {
  dialog_setup(5, 7);
  keys({kEnter, kEnter});
  type("0");
  keys({kEnter, kEscape, ch('j'), kEnter, kEscape, ch('n'), kEscape});
  EXPECT_EQ(tbsetup::edit_repack_msgs(st), 0);
  EXPECT_TRUE(seen("Errorlevel muß ungleich null sein!"));
  EXPECT_EQ(st.ctx.config.repack_errors[0].error_level, 1);

  std::string table = backend.waits.front();
  EXPECT_EQ(cols_of(row_of(table, 4), 3, 46), "Lev Entf  Aufheb  Fehlermeldung               ");
  EXPECT_EQ(cols_of(row_of(table, 5), 3, 46), "  1│nein │ja   │File not found                ");
  EXPECT_EQ(cols_of(row_of(table, 10), 3, 46), "  6│ja   │nein │UNPACK error                  ");
  EXPECT_EQ(cols_of(row_of(table, 18), 3, 46), "...│.....│.....│..............................");
  EXPECT_NE(row_of(table, 19).find("    1/   20"), std::string::npos) << table;
}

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
  EXPECT_EQ(rows[13].error_level, 0);
}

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

TEST_F(SetupTest, EqualInboundsAreRefusedUntilTheyDiffer) {
  make_standard_dirs();
  dialog_setup(5, 6);
  keys({kDown, kDown, kEnter});
  type(st.ctx.work_path + "INBOUND");  // typed without the backslash, in upper case
  keys({kEnter, kEscape, kEnter});
  keys({kDown, kDown, kEnter, forms::keys::kCtrlY, kEnter, kEscape});
  EXPECT_EQ(tbsetup::path_menu(st), 0);
  EXPECT_TRUE(seen("Secured und Unsecured Inbound dürfen nicht gleich sein!"));
  EXPECT_TRUE(seen("│ Secured Inbound: " + cp437::glyphs_to_utf8(text::to_lower(st.ctx.work_path)) + "inbound\\"));
  EXPECT_EQ(core::field_text(st.ctx.config.secured_inbound_path), "");
  EXPECT_EQ(backend.starved_reads(), 0);
}

TEST_F(SetupTest, AnEditedPackerIsStoredInExtensionOrder) {
  dialog_setup(5, 8);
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
  std::string s = backend.waits.front();
  EXPECT_NE(row_of(s, 12).find("│ Downloadzähler       : Klammern: [] Länge : 2 Füller: 0 │"), std::string::npos)
      << s;
}

}  // namespace
}  // namespace tbsetup_test
