/*
 * Shows the configuration dialogs as forms and edits st.ctx.config and st.ctx.config_ext in place.
 * A dialog opens a form from a markup string, binds its fields in the order the markup names them,
 * runs and closes the form, then copies back what was edited through locals. Directly bound
 * members change while the form runs, so leaving such a dialog has no discard step. The two row
 * editors instead work on a copy, ask before storing it and then sort the table. Checks for paths
 * and addresses run as callbacks of the fields.
 */
#include "tbsetup/system_screens.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/address.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "forms/edit_line.h"
#include "forms/scroll_box.h"
#include "tbsetup/manager_common.h"
#include "platform/text.h"

namespace tbsetup {

// The scroll box over this table gets sizeof of the entry as its step, so padding or a new member
// that changes the size has to stop the build here.
static_assert(sizeof(core::RepackErrorEntry) == core::kRepackErrorEntrySize,
              "the repack error table is walked with its record size");
static_assert(sizeof(core::PackerEntry) == core::kPackerEntrySize,
              "the packer table is walked with its record size");

// The row editors read the answer as a number: 0 goes back to the form with the edits kept, 2
// stores the row, and any other value drops the edits.
const char* const kSaveChangesMarkup = "\n     Änderungen sichern?\n\n    {%k  ^JA  }  {%k  ^NEIN  }"_cp;

namespace {

// Enough to type zone:net/node.point, for example 2:100/5.1. A domain part behind an @ cannot be
// entered with this set.
const char* const kAddressChars = "0123456789:/.";

// Compares member by member, with the message as field_text reads it and not as a raw array. The
// editor uses the result to decide whether there is anything to ask about.
bool same_row(const core::RepackErrorEntry& a, const core::RepackErrorEntry& b) {
  return a.error_level == b.error_level && a.error_action == b.error_action &&
         core::field_text(a.error_message) == core::field_text(b.error_message);
}

// Covers the five members edit_packers_func can change. A member added to that editor must be
// added here too, or an edit of it alone would count as no change and be dropped.
bool same_row(const core::PackerEntry& a, const core::PackerEntry& b) {
  return core::field_text(a.extension) == core::field_text(b.extension) &&
         core::field_text(a.unpack_command) == core::field_text(b.unpack_command) &&
         core::field_text(a.pack_command) == core::field_text(b.pack_command) && a.type_char == b.type_char &&
         a.list_char == b.list_char;
}

// Used by domains_menu, after its form has closed, to tell whether a row was touched and the table
// needs sorting.
bool same_row(const core::DomainRange& a, const core::DomainRange& b) {
  return a.zone_from == b.zone_from && a.zone_to == b.zone_to &&
         core::field_text(a.domain_name) == core::field_text(b.domain_name);
}

}  // namespace

// Works as a field check: 0 lets the text stand, 1 turns it down. The question is drawn in a
// window of its own on top of the form, and a key other than Space leaves the directory missing
// and returns 1.
int check_path(Setup& st, const char* text) {
  std::string path(text);
  // check_directory gives 0 for a directory that exists. An empty text is tested first, so it
  // passes without any look at the disk.
  if (path.empty() || core::check_directory(path) == 0) return 0;
  forms::TextWindow w;
  forms::window_init(w);
  forms::window_colors(w, forms::kYellow, forms::kRed);
  forms::message_box(st.ui.screen, w, 12, forms::kFrameDouble, "%s: Pfad existiert nicht. SPACE erzeugt.",
                     path.c_str());
  forms::Key k = forms::get_key(st.ui);
  // Closed before the key is judged, so that neither the refusal nor the error box below leaves
  // this window on the screen.
  forms::window_close(st.ui.screen, w);
  if (k != forms::keys::kSpace) return 1;
  // What gets created is the directory part of the text, and the error box names that part and not
  // the whole text.
  std::string dir = core::directory_part(path);
  if (core::make_path(dir) != 0) {
    // Fetched directly after the failed call, before error_box does any work of its own, so the
    // number and text shown belong to make_path.
    core::ErrorInfo e = core::current_error();
    error_box(st, core::kCannotCreate, dir.c_str(), e.number, e.text);
    return 1;
  }
  return 0;
}

// Parses the text twice. The first pass, into a zeroed address, finds out which address is meant
// so that choose_aka can pick an own address for it; the second pass lays the text over that own
// address. max_length must be the size of the buffer behind text, because the result is written
// back into it.
int complete_address(const core::SystemConfig& config, char* text, int max_length) {
  core::NodeAddress named{};
  core::parse_address(text, named);
  std::array<core::NodeAddress, core::kOwnAddressCount> own = config.own_addresses();
  core::AkaChoice choice = core::choose_aka(named, own, config.domains);
  core::NodeAddress full = choice.address.address;
  // The parts present in the text overwrite those of the chosen own address and the rest stay.
  // With 2:100/5 chosen, a text that gives just node 7 ends up as 2:100/7.
  core::parse_address(text, full);
  // An address that is still all zero is not written back, so the field keeps what was typed.
  if (!(full == core::NodeAddress{})) core::set_field(text, static_cast<std::size_t>(max_length), core::format_address(full));
  return 0;
}

// Zone 0 marks an unused row. First zones 3, 0, 1 become 1, 3, 0, and rows with the same first
// zone keep their order because the sort is stable.
void sort_domains(core::SystemConfig& config) {
  std::stable_sort(config.domains.begin(), config.domains.end(),
                   [](const core::DomainRange& a, const core::DomainRange& b) {
                     // Reached with a different result when exactly one of the two rows is unused:
                     // a goes first if b is the unused one. Two unused rows fall through and
                     // compare as equal, which a strict ordering needs.
                     if ((a.zone_from == 0) != (b.zone_from == 0)) return b.zone_from == 0;
                     return a.zone_from < b.zone_from;
                   });
}

// Same scheme as the domains, with level 0 as the mark of an unused row: levels 4, 0, 2 become 2,
// 4, 0.
void sort_repack_errors(core::SystemConfig& config) {
  std::stable_sort(config.repack_errors.begin(), config.repack_errors.end(),
                   [](const core::RepackErrorEntry& a, const core::RepackErrorEntry& b) {
                     if ((a.error_level == 0) != (b.error_level == 0)) return b.error_level == 0;
                     return a.error_level < b.error_level;
                   });
}

void sort_packers(core::SystemConfig& config) {
  std::stable_sort(config.packers.begin(), config.packers.end(),
                   [](const core::PackerEntry& a, const core::PackerEntry& b) {
                     // Views into the two entries, not copies; they are used up within this one
                     // comparison, before the sort moves anything.
                     std::string_view x = core::field_text(a.extension), y = core::field_text(b.extension);
                     if (x.empty() != y.empty()) return y.empty();
                     // Compares bytes as unsigned, so letters above 127 come after ASCII whether
                     // or not plain char is signed. Case counts: "ZIP" sorts before "arj" because
                     // Z is 0x5A and a is 0x61.
                     return std::lexicographical_compare(
                         x.begin(), x.end(), y.begin(), y.end(),
                         [](char p, char q) { return static_cast<unsigned char>(p) < static_cast<unsigned char>(q); });
                   });
}

// Edits texts, not addresses: the own addresses are formatted into local buffers, the form works
// on those, and after it closes the texts are parsed back into the main address and the AKA table.
int address_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  std::string markup = "{Sysopname   :}\n{Hauptadresse:}\n\n";
  for (int n = 1; n <= 20; ++n) {
    markup += text::sformat("{AKA %2d:}%29s{AKA %2d:}", n, "", n + 20);
    if (n < 20) markup += "\n";
  }
  forms::Form f;
  if (!open_form(st, f, kHelpAddresses, st.sys.current_col - 4, 1, 72, 25, markup, "address_menu()")) return 1;

  std::array<core::NodeAddress, core::kOwnAddressCount> own = c.own_addresses();
  // Slot 0 is the main address, slots 1 to 40 are the AKAs, so kOwnAddressCount must be at least
  // 41. The form keeps working on these buffers until form_run returns.
  char texts[core::kOwnAddressCount][60];
  for (int i = 0; i < core::kOwnAddressCount; ++i) core::set_field(texts[i], core::format_address(own[static_cast<std::size_t>(i)]));
  // Completion draws on the addresses in the configuration, and those change after the form has
  // closed. An AKA typed in this session therefore does not yet help to complete the next field.
  // The 60 is the size of a slot in texts.
  forms::CheckRoutine complete = [&c](char* t) { return complete_address(c, t, 60); };

  forms::bind_text(f, terminated(c.sysop_name), 36, 57, nullptr, nullptr, nullptr);
  forms::bind_text(f, texts[0], 60, 57, kAddressChars, nullptr, complete);
  // Left and right column alternate, as they do in the markup; binding all of 1 to 20 first would
  // put texts under the labels of other AKAs.
  for (int n = 1; n <= 20; ++n) {
    forms::bind_text(f, texts[n], 60, 27, kAddressChars, nullptr, complete);
    forms::bind_text(f, texts[n + 20], 60, 27, kAddressChars, nullptr, complete);
  }
  forms::form_run(f);
  forms::form_close(f);

  // parse_address leaves parts the text does not name as they were, which complete_address relies
  // on. Without this reset an emptied field would keep the old address.
  c.main_address = core::NodeAddress{};
  core::parse_address(texts[0], c.main_address);
  for (int i = 1; i < core::kOwnAddressCount; ++i) {
    // The AKA table has no slot for the main address, so text 1 belongs to aka[0] and text 40 to
    // aka[39].
    core::NodeAddress& a = c.aka[static_cast<std::size_t>(i - 1)];
    a = core::NodeAddress{};
    core::parse_address(texts[i], a);
  }
  return 0;
}

int domains_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  std::string markup;
  for (int n = 0; n < core::kDomainRowCount; ++n) {
    if (n > 0) markup += "\n";
    markup += "{Von}       {Bis}       {Domain}";
  }
  forms::Form f;
  if (!open_form(st, f, kHelpDomains, st.sys.current_col - 4, st.sys.current_row + 1, 59, 17, markup,
                 "domains_menu()"))
    return 1;
  // A copy by value, taken before the form runs, because the fields below write straight into
  // c.domains.
  const std::array<core::DomainRange, core::kDomainRowCount> before = c.domains;
  for (core::DomainRange& row : c.domains) {
    forms::bind_unsigned(f, &row.zone_from, 5, 5, nullptr);
    forms::bind_unsigned(f, &row.zone_to, 5, 5, nullptr);
    forms::bind_text(f, terminated(row.domain_name), core::kDomainNameSize, 31, nullptr, nullptr, nullptr);
  }
  forms::form_run(f);
  forms::form_close(f);
  bool changed = false;
  for (std::size_t i = 0; i < before.size(); ++i) changed = changed || !same_row(before[i], c.domains[i]);
  // Sorting just after a real edit means that looking at the dialog does not reorder the rows,
  // which the snapshot comparison would otherwise report as a change.
  if (changed) sort_domains(c);
  return 0;
}

int filename_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpFileNames, st.sys.current_col - 4, st.sys.current_row + 1, 53, 5,
                 " {Logfile  :}\n Loglevel : {%xNORMAL%xVOLL%xDEBUG}\n {Arealog  :}", "filename_menu()"))
    return 1;
  bind_file_field(st, f, terminated(c.log_file), 80, 40);
  // The values stand in the order of the markup: 0 is NORMAL, 1 is VOLL and 2 is DEBUG.
  forms::bind_choice(f, &c.log_level, {0, 1, 2});
  bind_file_field(st, f, terminated(c.area_log), 80, 40);
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

int path_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  // Runs the dialog again until the two inbound paths differ. The fields write directly into the
  // configuration, so the next round shows what was typed in the last one.
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpPaths, 2, 7, 59, 9,
                   " {Netmail Inbound:}\n {File Inbound   :}\n {Secured Inbound:}\n {File Outbound  :}\n"
                   " {Bad Files      :}\n {Passthru Hold  :}\n {Konten         :}",
                   "path_menu()"))
      return 1;
    // The order must follow the seven labels in the markup, since a field is tied to its label by
    // position alone.
    for (char* field : {terminated(c.netmail_path), terminated(c.inbound_path), terminated(c.secured_inbound_path),
                        terminated(c.outbound_path), terminated(c.bad_files_path), terminated(c.passthru_path),
                        terminated(c.accounts_path)})
      bind_directory_field(st, f, field, 66, 40);
    forms::form_run(f);
    forms::form_close(f);
    // The case of letters is ignored, so paths that differ just in upper and lower case are turned
    // down as equal too.
    if (!text::equal_nocase(core::field_text(c.secured_inbound_path), core::field_text(c.inbound_path))) return 0;
    error_box(st, "%s", "Secured und Unsecured Inbound dürfen nicht gleich sein!"_cp);
  }
}

int repack_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpRepack, 3, st.sys.current_row + 2, 74, 9,
                 "\n Umpackmodus     : {%xUMPACKEN AUS%xNICHT ZUM SELBEN TYP%xJEDES NEUE FILE}   "
                 "{%kEditiere ^Fehlermeldungen}\n\n\n {Umpack^kommando  :}\n {^Zielextension   :}",
                 "repack_menu()"))
    return 1;
  // The mode sits in the low three bits of repack_mode. It is edited in a local so that the choice
  // compares against the mode alone, without the other bits.
  uint16_t mode = static_cast<uint16_t>(c.repack_mode & 7);
  forms::bind_choice(f, &mode, {core::kRepackOff, core::kRepackOtherType, core::kRepackEveryFile});
  // The table dialog runs on top of this form, which stays open and continues when
  // edit_repack_msgs returns.
  forms::bind_button(f, [&st] {
    edit_repack_msgs(st);
    return 0;
  }, 0);
  forms::bind_text(f, terminated(c.repack_command), 200, 54, nullptr, nullptr, nullptr);
  forms::bind_file_list(f, terminated(c.repack_extension), 4, 4, nullptr, false);
  forms::form_run(f);
  forms::form_close(f);
  // Puts the mode back and keeps the upper bits: a stored 0x0A has mode 2, and choosing mode 1
  // gives 0x09.
  c.repack_mode = static_cast<uint16_t>((c.repack_mode & ~7u) | mode);
  return 0;
}

// Shows the table in a scroll box that gets an edit routine but no insert or remove routine: the
// number of rows is fixed, and unused ones are filled by editing them.
int edit_repack_msgs(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpRepackTable, 2, 3, 46, 18, "{%14sLev Entf  Aufheb  Fehlermeldung               }",
                 "edit_repack_msgs()"))
    return 1;
  // The box receives the address of this pointer, so the variable has to live until form_run is
  // done.
  void* rows = c.repack_errors.data();
  // A missing entry and one with level 0 are both drawn as dots. In a used row, bit 1 of the
  // action fills the "Entf" column and bit 2 the "Aufheb" column, and a message over 30 characters
  // is cut for display.
  forms::FormatRoutine format = [](const void* entry) -> std::string {
    const auto* r = static_cast<const core::RepackErrorEntry*>(entry);
    if (!r || r->error_level == 0) return "...│.....│.....│.............................."_cp;
    std::string message(core::field_text(r->error_message));
    return text::sformat("%3i│%-5.5s│%-5.5s│%-30.30s"_cp, static_cast<int>(static_cast<int16_t>(r->error_level)),
                         (r->error_action & 1) ? "ja" : "nein", (r->error_action & 2) ? "ja" : "nein",
                         message.c_str());
  };
  forms::RecordRoutine edit = [&st](void* entry, int) {
    edit_repack_func(st, *static_cast<core::RepackErrorEntry*>(entry));
    return 0;
  };
  // A negative result means the box was not built. The form is then closed before the error box,
  // as no form_run will follow.
  if (forms::bind_scroll_box(f, &rows, core::kRepackErrorRows, static_cast<int>(sizeof(core::RepackErrorEntry)),
                             scroll_flags(st), format, edit, nullptr, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "edit_repack_msgs()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

// Edits a copy, so the table row stays as it was until the change question is answered with 2. The
// loop reopens the form with the copy, so answering 0 or failing the level check loses no typing.
int edit_repack_func(Setup& st, core::RepackErrorEntry& row) {
  core::RepackErrorEntry work = row;
  // Done on the copy: the form needs a terminated string, while the row in the table is left as it
  // was read.
  terminated(work.error_message);
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpRepackRow, 20, 5, 45, 4,
                   " {Errorlevel   :}     Behandlung: {%xMARKIERE%xENTFERNE%xAUFHEBEN}\n {Fehlermeldung:}",
                   "edit_repack_func()"))
      return 1;
    // bind_int works on a signed 16-bit value, so the level passes through a local and is put back
    // after the form closes.
    int16_t level = static_cast<int16_t>(work.error_level);
    forms::bind_int(f, &level, 3, 3, nullptr);
    forms::bind_choice(f, &work.error_action, {core::kRepackMark, core::kRepackRemove, core::kRepackCancel});
    forms::bind_text(f, work.error_message, 30, 30, nullptr, nullptr, nullptr);
    forms::form_run(f);
    forms::form_close(f);
    work.error_level = static_cast<uint16_t>(level);
    if (same_row(work, row)) return 0;
    int answer = confirm(st, kHelpQuestion, kSaveChangesMarkup);
    if (answer == 0) continue;
    if (answer != 2) return 0;
    // Level 0 is the mark of an unused row. Stored with it, the entry would be drawn as dots and
    // sorted behind the used rows.
    if (work.error_level == 0) {
      error_box(st, "%s", "Errorlevel muß ungleich null sein!"_cp);
      continue;
    }
    row = work;
    // The sort may move the entry, after which row refers to whatever now stands in that place.
    // Nothing may read row after this call.
    sort_repack_errors(st.ctx.config);
    return 0;
  }
}

int packers_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpPackerTable, 2, 3, 75, 18,
                 "{%14sExt   Kommando                                                             }", "packers_menu()"))
    return 1;
  void* rows = c.packers.data();
  forms::FormatRoutine format = [](const void* entry) -> std::string {
    const auto* p = static_cast<const core::PackerEntry*>(entry);
    // The extension decides whether a row is in use; the commands of a row without one are not
    // shown.
    if (!p || core::field_text(p->extension).empty())
      return "...│.│.................................│.................................│."_cp;
    std::string ext(core::field_text(p->extension));
    std::string unpack(core::field_text(p->unpack_command));
    std::string pack(core::field_text(p->pack_command));
    // A zero character given to %c would put a string end into the middle of the line, so a blank
    // takes its place.
    return text::sformat("%-3.3s│%c│%-33.33s│%-33.33s│%c"_cp, ext.c_str(), p->type_char ? p->type_char : ' ',
                         unpack.c_str(), pack.c_str(), p->list_char ? p->list_char : ' ');
  };
  forms::RecordRoutine edit = [&st](void* entry, int) {
    edit_packers_func(st, *static_cast<core::PackerEntry*>(entry));
    return 0;
  };
  if (forms::bind_scroll_box(f, &rows, core::kPackerRows, static_cast<int>(sizeof(core::PackerEntry)),
                             scroll_flags(st), format, edit, nullptr, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "packers_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

// Follows the same steps as edit_repack_func, on a copy with the question at the end, but has no
// check for an unused row before storing.
int edit_packers_func(Setup& st, core::PackerEntry& row) {
  core::PackerEntry work = row;
  terminated(work.extension);
  terminated(work.unpack_command);
  terminated(work.pack_command);
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpPacker, 9, 9, 67, 5,
                   "{Extension      :}      {Zeichen    :}      {List Zeichen:}\n{Entpackkommando:}\n{Packkommando   :}",
                   "edit_packers_func()"))
      return 1;
    // The form edits strings, so each single character travels in a two-byte buffer. A stored 0
    // appears as an empty field, and an emptied field comes back as 0 through its terminator.
    char type[2] = {work.type_char, 0};
    char list[2] = {work.list_char, 0};
    forms::bind_file_list(f, work.extension, 4, 4, nullptr, false);
    // The way through unsigned char keeps letters above 127 positive; sign extension would turn
    // them into negative key codes.
    forms::bind_text(f, type, 2, 2, nullptr, [](int ch) { return static_cast<int>(static_cast<unsigned char>(text::upper_char(static_cast<char>(ch)))); }, nullptr);
    forms::bind_text(f, list, 2, 2, nullptr, nullptr, nullptr);
    forms::bind_text(f, work.unpack_command, 80, 50, nullptr, nullptr, nullptr);
    forms::bind_text(f, work.pack_command, 80, 50, nullptr, nullptr, nullptr);
    forms::form_run(f);
    forms::form_close(f);
    work.type_char = type[0];
    work.list_char = list[0];
    if (same_row(work, row)) return 0;
    int answer = confirm(st, kHelpQuestion, kSaveChangesMarkup);
    if (answer == 0) continue;
    if (answer != 2) return 0;
    // An emptied extension is accepted. It makes the row unused, and the sort then moves it to the
    // end. As the sort can move entries, row is not read afterwards.
    row = work;
    sort_packers(st.ctx.config);
    return 0;
  }
}

int options_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpOptions, st.sys.current_col - 2, st.sys.current_row + 1, 33, 9,
                 " {Scrollboxen wrappen         %f}\n {Lösche Mails von Tambrelux  %f}\n"
                 " {Lösche Mails an Tambrelux   %f}\n {Eine Mail pro File und TIC  %f}\n"
                 " {\"Replace\" ignorieren        %f}\n {Verwende \"Areadesc\" immer   %f}\n"
                 " {Nur fehlende Beschreibung   %f}"_cp,
                 "options_menu()"))
    return 1;
  // These two options are taken out of the word and bound as a group of their own with kBoxToggle,
  // apart from the independent check boxes.
  const uint16_t exclusive = core::kAlwaysUseAreadesc | core::kOnlyMissingDescription;
  // Also carries the options that have no check box in this dialog, so joining both parts at the
  // end gives them back unchanged.
  uint16_t bits = static_cast<uint16_t>(c.options & ~exclusive);
  uint16_t description = static_cast<uint16_t>(c.options & exclusive);
  forms::bind_flags(f, &bits, forms::kBoxMask, 5,
                    {core::kWrapScrollBoxes, core::kKillMailsFromRobot, core::kKillMailsToRobot, core::kOneMailPerFile,
                     core::kIgnoreReplace});
  forms::bind_flags(f, &description, forms::kBoxToggle, 2, {core::kAlwaysUseAreadesc, core::kOnlyMissingDescription});
  forms::form_run(f);
  forms::form_close(f);
  c.options = static_cast<uint16_t>(bits | description);
  return 0;
}

int misc_menu(Setup& st) {
  core::SystemConfig& c = st.ctx.config;
  forms::Form f;
  if (!open_form(st, f, kHelpMisc, st.sys.current_col - 2, st.sys.current_row + 1, 57, 8,
                 " Downloadzähler       : {Klammern:}    {Länge :}   {Füller:}\n {Markierung Folgezeile:}\n"
                 " {Fehlende Beschreibung:}\n {Max. Messagegröße    :}       Bytes\n {Max. Duperecords     :}\n"
                 " {Max. Archivgröße     :}       KByte"_cp,
                 "misc_menu()"))
    return 1;
  // The record holds two bare characters without a terminator, so they are edited as a string of
  // up to two characters.
  char brackets[3] = {c.counter_brackets[0], c.counter_brackets[1], 0};
  int16_t length = c.counter_length;
  char filler[2] = {c.counter_filler, 0};
  char mark[2] = {c.continuation_mark, 0};
  forms::bind_text(f, brackets, 3, 3, nullptr, nullptr, nullptr);
  forms::bind_int(f, &length, 1, 1, nullptr);
  forms::bind_text(f, filler, 2, 2, nullptr, nullptr, nullptr);
  forms::bind_text(f, mark, 2, 2, nullptr, nullptr, nullptr);
  forms::bind_text(f, terminated(c.missing_description), 40, 32, nullptr, nullptr, nullptr);
  forms::bind_unsigned(f, &c.max_message_size, 5, 5, nullptr);
  forms::bind_unsigned(f, &c.max_dupe_records, 5, 5, nullptr);
  forms::bind_unsigned(f, &c.max_archive_kb, 5, 5, nullptr);
  forms::form_run(f);
  forms::form_close(f);
  c.counter_brackets[0] = brackets[0];
  // When the first bracket was deleted, the byte behind the terminator can still be the old second
  // one. Storing 0 for both keeps a lone closing bracket out of the record.
  c.counter_brackets[1] = brackets[0] ? brackets[1] : 0;
  // The record keeps the length in one byte, while the form needs a 16-bit number; the field
  // itself takes a single digit.
  c.counter_length = static_cast<uint8_t>(length & 0xFF);
  c.counter_filler = filler[0];
  c.continuation_mark = mark[0];
  return 0;
}

int linux_menu(Setup& st) {
  core::ConfigExtension& ext = st.ctx.config_ext;
  // A block of a version this program does not know is written back as it was read: edits of
  // it would be lost without a word, so it is not edited at all.
  if (ext.unknown_version) {
    error_box(
        st, "%s",
        "Die Linux-Erweiterung in tambrl.cfg stammt von einer neueren Version und bleibt unverändert."_cp);
    return 0;
  }
  forms::Form f;
  if (!open_form(st, f, kHelpLinux, st.sys.current_col - 2, st.sys.current_row + 1, 64, 6,
                 " {BSO Outbound       :}\n"
                 " {BSO Zone           :}       (0: Zone der Hauptadresse)\n"
                 " {TIC wartet auf File:}       Stunden (0: sofort nach Bad Files)\n"
                 " {Warten auf Sperre  :}       Sekunden (0: 600)",
                 "linux_menu()"))
    return 1;
  // Switching the outbound on with a TIC wait of 0 suggests a day's wait: with a mailer of its
  // own a TIC often arrives before its file.
  const bool outbound_was_off = ext.bso_outbound[0] == '\0';
  // Lets the suggestion happen once per dialog. If the operator sets the wait back to 0
  // afterwards, a later check of the outbound field leaves it alone.
  bool suggested = false;
  // The check holds references to the form and to suggested, both locals of this function; that
  // works because checks run inside form_run, before either goes away.
  forms::bind_text(
      f, terminated(ext.bso_outbound), 80, 40, nullptr, forms::file_name_key_filter,
      [&st, &ext, &f, outbound_was_off, &suggested](char* t) {
        // The directory check comes first, so a path that is turned down does not change the
        // waiting time.
        if (check_directory_field(st, t, 80) != 0) return 1;
        if (outbound_was_off && !suggested && t[0] != '\0' && ext.tic_wait_hours == 0) {
          suggested = true;
          ext.tic_wait_hours = kSuggestedTicWaitHours;
          // Item 2 is the third bound field, counted from 0: outbound, zone, TIC wait. The value
          // was changed behind the form's back and has to be redrawn, and a field inserted before
          // it shifts this index.
          forms::draw_item_value(f, 2);
        }
        return 0;
      });
  forms::bind_unsigned(f, &ext.bso_zone, 5, 5, nullptr);
  forms::bind_unsigned(f, &ext.tic_wait_hours, 5, 5, nullptr);
  forms::bind_unsigned(f, &ext.lock_wait_seconds, 5, 5, nullptr);
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

}  // namespace tbsetup
