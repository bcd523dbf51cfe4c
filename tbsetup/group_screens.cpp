/*
 * Shows the groups in a scroll box and lets the user edit, add or delete them. selectgroup_menu
 * loads the list and passes Enter on to the group editor, the defaults form or the uplink form,
 * depending on the use it was called with. Each of these forms edits a copy and compares it with
 * the state before editing: no change ends the form silently, a change leads to a question. A
 * confirmed copy goes through store_group into st.ctx.groups, the list they all share. User links
 * take another way: linkgroups_menu updates the user at each Enter, without a question.
 */
#include "tbsetup/group_screens.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/address.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "forms/scroll_box.h"
#include "platform/text.h"
#include "tbsetup/manager_common.h"

namespace tbsetup {

namespace {

// Both records are compared in their encoded form, so padding in the structures plays no part.
// Only the first kGroupMeaningful bytes count; a difference behind them is not a change and will
// not bring up the save question.
bool same_group(const core::GroupRecord& a, const core::GroupRecord& b) {
  core::GroupBytes x, y;
  core::encode_group(a, x);
  core::encode_group(b, y);
  return std::memcmp(x.data(), y.data(), core::kGroupMeaningful) == 0;
}

// The editors call this before they make their working copy. Done afterwards, on one record alone,
// a corrected terminator could look like a change made by the user. The form titles and the tests
// for an empty field also read these fields as C strings.
void terminate_group(core::GroupRecord& g) {
  terminated(g.group_description);
  terminated(g.group_extension);
  terminated(g.default_description);
  terminated(g.default_path);
  terminated(g.default_replace_area);
  terminated(g.default_extension);
  terminated(g.uplink_forward_list);
  terminated(g.uplink_password);
}

// The group stored back at its position, or added when the position is past the end.
int store_group(Setup& st, std::size_t position, const core::GroupRecord& group) {
  // The size itself counts as past the end: with 5 groups, position 5 adds a sixth and position 4
  // replaces the last. The result of add_group is handed on, so a caller can tell that a new group
  // was not added.
  if (position >= st.ctx.groups.size()) return core::add_group(st.ctx, group);
  st.ctx.groups[position] = group;
  // The record was assigned directly into the list, so the change has to be flagged here as well.
  st.ctx.flags.changed[core::kKindGroups] = true;
  return 0;
}

std::string user_address_text(const core::UserRecord& u) { return core::format_address(u.address()); }

}  // namespace

// The rows hold list positions, not records. The format, edit and remove routines look the group
// up in ctx.groups when they are called, so a row shows the current state after an editor has
// replaced a record. The page and the routines' captures are locals that must outlive the form,
// which is why the form is run and closed before the return.
int selectgroup_menu(Setup& st, GroupListUse use) {
  if (read_groups(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  forms::Form f;
  if (!open_form(st, f, kHelpGroupList, 15, 3, 60, 20,
                 "{%16s     Beschreibung der Gruppe                       Ext Flags}", "selectgroup_menu()"))
    return 1;
  IndexPage page;
  forms::FormatRoutine format = [&ctx](const void* entry) -> std::string {
    // A null entry becomes -1 and is drawn like a position behind the list, as an empty dotted
    // row.
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.groups.size()))
      return "..................................................│...│....."_cp;
    const core::GroupRecord& g = ctx.groups[static_cast<std::size_t>(i)];
    std::string d(core::field_text(g.group_description)), e(core::field_text(g.group_extension));
    // The flag column shows '$' for a group that is not free and 'A' where everyone may send. A
    // group with neither flag set therefore reads "$ ", one with both reads " A".
    return text::sformat("%-50.50s│%-3.3s│%c%c   "_cp, d.c_str(), e.c_str(),
                         (g.group_flags & core::kGroupFree) ? ' ' : '$',
                         (g.group_flags & core::kGroupEveryoneMaySend) ? 'A' : ' ');
  };
  forms::RecordRoutine edit = [&st, use](void*, int index) {
    std::size_t position = static_cast<std::size_t>(index);
    switch (use) {
      case GroupListUse::kGroups: groupmanager_menu(st, position); break;
      case GroupListUse::kDefaults: groupdefaults_menu(st, position); break;
      case GroupListUse::kUplinks: arealink_menu(st, position); break;
    }
    return 0;
  };
  // The list size as position makes the editor create a new group. In that case it returns 0 only
  // when the group was really added, so its result can be passed straight on.
  forms::RecordRoutine insert = [&st](void*, int) { return groupmanager_menu(st, st.ctx.groups.size()); };
  forms::RecordRoutine remove = [&st](void*, int index) {
    std::size_t position = static_cast<std::size_t>(index);
    // The result is 0 only if a group was really removed. A bad position, a refused question or a
    // failed load returns 1 before anything is touched.
    if (position >= st.ctx.groups.size()) return 1;
    std::string d(core::field_text(st.ctx.groups[position].group_description));
    if (!forms::confirm_delete(st.sys, "group", d)) return 1;
    // The group's areas and every user's bit go with it.
    if (read_areas(st) != 0 || read_userareas(st) != 0) return 1;
    // The size is taken before the deletion because success is judged by the list having become
    // shorter, not by a result of delete_group.
    const std::size_t before = st.ctx.groups.size();
    core::delete_group(st.ctx, position);
    st.reporter.done();
    return st.ctx.groups.size() < before ? 0 : 1;
  };
  if (bind_index_box(st, f, page, static_cast<int>(ctx.groups.size()), format, edit, insert, remove) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "selectgroup_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

// The form is built anew on each pass of the loop, while the working copy lives outside it. Going
// back after the question or after an error message therefore shows the user's input again. For a
// new group 1 means not added; for an existing one the result is 0 on all ways out.
int groupmanager_menu(Setup& st, std::size_t position) {
  core::Context& ctx = st.ctx;
  const bool is_new = position >= ctx.groups.size();
  core::GroupRecord original;
  if (is_new) {
    // A new group needs its number before the form opens, because the button for the linked
    // systems already works with it. A negative number means none is free, and the editor ends
    // without showing a form.
    int number = core::free_group_number(ctx);
    if (number < 0) return 1;
    original.group_number = static_cast<uint16_t>(number);
  } else {
    original = ctx.groups[position];
  }
  terminate_group(original);
  core::GroupRecord work = original;
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpGroupEditor, 2, 10, 69, 9,
                   "\n {Beschreibung    :}\n\n Flags           : {Gruppe frei %f}  {Jeder darf senden %f}\n\n"
                   " {Zielextension   :}                 {%k GE^LINKTE SYSTEME }",
                   "groupmanager_menu()"))
      return is_new ? 1 : 0;
    forms::window_title(st.ui.screen, f.window, "%s", "Gruppenmanager");
    forms::bind_text(f, work.group_description, 50, 50, nullptr, nullptr, nullptr);
    forms::bind_flags(f, &work.group_flags, forms::kBoxMask, 2, {core::kGroupFree, core::kGroupEveryoneMaySend});
    forms::bind_text(f, work.group_extension, 4, 4, nullptr, lower_key, nullptr);
    // The button hands over the number and the description from the working copy, so the user list
    // has the title as edited so far, not the stored one.
    forms::bind_button(f, [&st, &work] {
      linkgroups_menu(st, work.group_number, work.group_description);
      return 0;
    }, 0);
    forms::form_run(f);
    forms::form_close(f);
    // Unchanged, or without a description: nothing is kept and nothing asked.
    if (same_group(work, original) || work.group_description[0] == 0) return is_new ? 1 : 0;
    // Answer 0 goes back into the form, 2 stores, and anything else drops the changes. The other
    // editors here read the answer the same way.
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer != 2) return is_new ? 1 : 0;
    bool duplicate = false;
    // Descriptions are compared without regard to case, so "Spiele" and "SPIELE" collide. The
    // group's own entry is left out by its number; otherwise an edit that keeps the description
    // would be refused as a duplicate of itself.
    for (const core::GroupRecord& g : ctx.groups) {
      if (g.group_number != work.group_number &&
          core::compare_nocase(core::field_text(g.group_description), core::field_text(work.group_description)) == 0)
        duplicate = true;
    }
    if (duplicate) {
      error_box(st, "Gruppe \"%s\" existiert bereits.", work.group_description);
      continue;
    }
    int r = store_group(st, position, work);
    st.reporter.done();
    return is_new && r != 0 ? 1 : 0;
  }
}

// The rows are positions in ctx.users, and the last column is worked out from the user's group bit
// at each drawing, so a switch is visible as soon as the row is drawn again. Insert and delete are
// not bound, since users are not managed here.
int linkgroups_menu(Setup& st, uint16_t group_number, const char* description) {
  if (read_users(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  forms::Form f;
  if (!open_form(st, f, kHelpGroupUsers, 25, 7, 52, 17, "{%13s   Adresse              Username             Gelinkt}",
                 "linkgroups_menu()"))
    return 1;
  forms::window_title(st.ui.screen, f.window, "%s", description);
  IndexPage page;
  forms::FormatRoutine format = [&ctx, group_number](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.users.size()))
      return "....................│.........................│....."_cp;
    const core::UserRecord& u = ctx.users[static_cast<std::size_t>(i)];
    std::string name(core::field_text(u.user_name));
    return text::sformat("%-20.20s│%-25.25s│%5s"_cp, user_address_text(u).c_str(), name.c_str(),
                         u.in_group(group_number) ? "ja" : "nein");
  };
  forms::RecordRoutine edit = [&ctx, group_number](void*, int index) {
    if (index < 0 || index >= static_cast<int>(ctx.users.size())) return 0;
    // The bit is switched in a copy, and update_user receives the complete record. A second Enter
    // on the same user restores the former state.
    core::UserRecord u = ctx.users[static_cast<std::size_t>(index)];
    u.set_group(group_number, !u.in_group(group_number));
    core::update_user(ctx, u);
    return 0;
  };
  if (bind_index_box(st, f, page, static_cast<int>(ctx.users.size()), format, edit, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "linkgroups_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

int groupdefaults_menu(Setup& st, std::size_t position) {
  core::Context& ctx = st.ctx;
  const bool is_new = position >= ctx.groups.size();
  core::GroupRecord original;
  if (!is_new) original = ctx.groups[position];
  terminate_group(original);
  // An empty default path is the mark of a group without defaults. Saving below refuses an empty
  // path, so defaults stored by this form are not overwritten here. Other default values in a
  // group whose path is empty are replaced.
  if (original.default_path[0] == 0) {
    // A group without defaults gets the standard ones.
    core::GroupRecord blank;
    std::memcpy(original.default_description, blank.default_description, sizeof blank.default_description);
    original.default_level = 0;
    std::memset(original.default_path, 0, sizeof original.default_path);
    original.default_aka = 0;
    original.default_area_flags = core::kAreaDupecheck | core::kAreaCheckCrc;
    original.default_file_list_mode = core::kListAtEnd | core::kListReplaceDescription;
    original.reserved_206 = 0;
    std::memset(original.default_replace_area, 0, sizeof original.default_replace_area);
    core::set_field(original.default_description, "Area received from $USER$ at $DATE$");
    core::set_field(original.default_extension, "*");
    // The standard values enter the list before the form opens and are also the state compared
    // against later. Leaving the form untouched thus raises no question, and the values stay in
    // the list in memory even if the user drops further edits.
    if (!is_new) ctx.groups[position] = original;
  }
  core::GroupRecord work = original;
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpGroupDefaults, 2, 5, 75, 19,
                   "\n {Beschreibung:}\n {Vorgabepfad :}\n {Level       :}\n\n {AKA         :}\n {Replacearea :}\n"
                   " {Extension   :}\n\n Areatyp : {Passthru   %f}\n"
                   " Tests   : {Dupecheck  %f} {Checke CRC  %f} {Checke Größe %f} {Checke Datum %f}\n"
                   " Optionen: {Freie Area %f} {Keine Pause %f} {Pflichtarea  %f} {Touch        %f}\n"
                   "           {Announcen  %f} {Automaint   %f} {Newfilehatch %f}\n\n"
                   " Files   : {%xSORTIERT%xAM ANFANG%xAM ENDE%xKEIN EINTRAG} {Ersetze Beschreibung %f}"_cp,
                   "groupdefaults_menu()"))
      return is_new ? 1 : 0;
    forms::window_title(st.ui.screen, f.window, "%s", work.group_description);
    IndexPage aka_page, replace_page;
    // The stored mode is one placement value combined with the replace flag. The form needs them
    // apart, as a choice and a checkbox: the standard kListAtEnd with kListReplaceDescription
    // splits into exactly these two parts, and the OR after the form joins them again.
    uint16_t mode = static_cast<uint16_t>(work.default_file_list_mode & ~core::kListReplaceDescription);
    uint16_t replace = static_cast<uint16_t>(work.default_file_list_mode & core::kListReplaceDescription);
    forms::bind_text(f, work.default_description, 60, 60, nullptr, nullptr, nullptr);
    bind_directory_field(st, f, work.default_path, 80, 60);
    forms::bind_unsigned(f, &work.default_level, 5, 5, nullptr);
    bind_aka_drop_down(st, f, &work.default_aka, 30, aka_page);
    bind_replace_drop_down(st, f, work.default_replace_area, 50, replace_page);
    forms::bind_text(f, work.default_extension, 4, 4, nullptr, nullptr, nullptr);
    forms::bind_flags(f, &work.default_area_flags, forms::kBoxMask, 12,
                      {core::kAreaPassthru, core::kAreaDupecheck, core::kAreaCheckCrc, core::kAreaCheckSize,
                       core::kAreaCheckDate, core::kAreaFree, core::kAreaNoPause, core::kAreaMandatory,
                       core::kAreaTouch, core::kAreaAnnounce, core::kAreaAutomaint, core::kAreaNewfilehatch});
    forms::bind_choice(f, &mode, {core::kListSorted, core::kListAtStart, core::kListAtEnd, core::kListNoEntry});
    forms::bind_flags(f, &replace, forms::kBoxMask, 1, {core::kListReplaceDescription});
    forms::form_run(f);
    forms::form_close(f);
    // This must come before the comparison, because the form changed only the two local parts.
    // Without it a new list mode would pass as unchanged.
    work.default_file_list_mode = static_cast<uint16_t>(mode | replace);
    if (same_group(work, original)) return is_new ? 1 : 0;
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer != 2) return is_new ? 1 : 0;
    if (work.default_path[0] == 0) {
      error_box(st, kMissingField, "Areapath");
      continue;
    }
    int r = store_group(st, position, work);
    st.reporter.done();
    return is_new && r != 0 ? 1 : 0;
  }
}

// The users are loaded first because the address is picked from them. If that fails, no form is
// opened.
int arealink_menu(Setup& st, std::size_t position) {
  core::Context& ctx = st.ctx;
  const bool is_new = position >= ctx.groups.size();
  if (read_users(st) != 0) return is_new ? 1 : 0;
  core::GroupRecord original;
  if (!is_new) original = ctx.groups[position];
  terminate_group(original);
  core::GroupRecord work = original;
  // The pick list shows the users flagged "Ist Uplink".
  std::vector<std::size_t> uplinks;
  // Positions are collected, not records. With four users of which 1 and 3 are uplinks, the vector
  // is {1, 3}, and picking row 1 leads to user 3. The format and take routines below both go
  // through these two steps and check both ranges.
  for (std::size_t i = 0; i < ctx.users.size(); ++i)
    if (ctx.users[i].user_flags & core::kUserIsUplink) uplinks.push_back(i);
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpUplink, 5, 6, 38, 10,
                   "\n{Adresse        :}\n{Forward Liste  :}\n{Passwort       :}\n{Uplink aktiv   : %f}\n"
                   "Flags          : {Immer bestellen %f}\n                 {'+' vor Namen   %f}",
                   "arealink_menu()"))
      return is_new ? 1 : 0;
    forms::window_title(st.ui.screen, f.window, "%s", work.group_description);
    IndexPage page;
    forms::PickList pick;
    pick.help = kHelpPickUplink;
    pick.col = 20;
    pick.row = 6;
    pick.width = 46;
    pick.height = 18;
    pick.markup = "{%14s   Uplink Adresse        Username             }";
    pick.list = &page.list;
    pick.count = static_cast<int>(uplinks.size());
    pick.record_size = static_cast<int>(sizeof(int));
    pick.flags = scroll_flags(st);
    pick.fill = page.fill();
    pick.format = [&ctx, &uplinks](const void* entry) -> std::string {
      int i = entry ? IndexPage::index_of(entry) : -1;
      if (i < 0 || i >= static_cast<int>(uplinks.size()) || uplinks[static_cast<std::size_t>(i)] >= ctx.users.size())
        return "....................│........................."_cp;
      const core::UserRecord& u = ctx.users[uplinks[static_cast<std::size_t>(i)]];
      std::string name(core::field_text(u.user_name));
      return text::sformat("%-20.20s│%-25.25s"_cp, user_address_text(u).c_str(), name.c_str());
    };
    // Only the address is copied into the group, not a reference to the user. A position out of
    // range leaves the former address in place.
    pick.take = [&ctx, &uplinks](void* variable, const void*, int index) {
      if (index < 0 || index >= static_cast<int>(uplinks.size())) return;
      std::size_t u = uplinks[static_cast<std::size_t>(index)];
      if (u < ctx.users.size()) *static_cast<core::NodeAddress*>(variable) = ctx.users[u].address();
    };
    forms::DrawRoutine draw = [](const void* variable) {
      return text::sformat("%-20.20s", core::format_address(*static_cast<const core::NodeAddress*>(variable)).c_str());
    };
    forms::bind_drop_down(f, &work.uplink_address, draw, 20, pick);
    bind_file_field(st, f, work.uplink_forward_list, 13, 13);
    forms::bind_text(f, work.uplink_password, 9, 9, nullptr, nullptr, nullptr);
    forms::bind_flags(f, &work.uplink_flags, forms::kBoxMask, 3,
                      {core::kUplinkActive, core::kUplinkAlwaysOrder, core::kUplinkPlusName});
    forms::form_run(f);
    forms::form_close(f);
    if (same_group(work, original)) return is_new ? 1 : 0;
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer != 2) return is_new ? 1 : 0;
    // The required fields are checked only for an active uplink, so incomplete settings can be
    // kept as long as it is switched off.
    if (work.uplink_flags & core::kUplinkActive) {
      // Zone 0 stands for an address that has not been filled in.
      if (work.uplink_address.zone == 0) {
        error_box(st, kMissingField, "Address");
        continue;
      }
      if (work.uplink_forward_list[0] == 0) {
        error_box(st, kMissingField, "Filename");
        continue;
      }
      if (work.uplink_flags & core::kUplinkAlwaysOrder) {
        const uint16_t both = core::kUplinkActive | core::kUplinkAlwaysOrder;
        bool other = false;
        // Both flags must be set in another group to block this one. A group that orders always
        // but is inactive does not count, and the group being edited is skipped by its number, so
        // that saving it again does not collide with its own entry.
        for (const core::GroupRecord& g : ctx.groups)
          if (g.group_number != work.group_number && (g.uplink_flags & both) == both) other = true;
        if (other) {
          error_box(st, "%s", "Nur ein Uplink darf auf \"immer bestellen\" gesetzt werden.");
          continue;
        }
      }
    }
    int r = store_group(st, position, work);
    st.reporter.done();
    return is_new && r != 0 ? 1 : 0;
  }
}

}  // namespace tbsetup
