/*
 * Manages the users: a list, an editor for one user and sub-dialogs for that user's groups and
 * area links. The editor compares a working copy with the state it was opened with and stores it
 * after a question. Groups and links of a user already in the list are stored at once and mirrored
 * into the working copy, while those of a new user wait in the copy until it is added. A user is
 * found again by list position and address together. Adding a link goes from userarea_menu to
 * insert_userarea for the name and on to edit_userarea for the flags.
 */
#include "tbsetup/user_screens.h"

#include <cstring>
#include <functional>
#include <string>

#include "core/address.h"
#include "core/errors.h"
#include "core/lists.h"
#include "core/record_files.h"
#include "forms/edit_line.h"
#include "forms/scroll_box.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/text.h"
#include "tbsetup/manager_common.h"
#include "tbsetup/system_screens.h"

namespace tbsetup {

namespace {

// The part of mail_flags edited as one choice. The bits outside this mask and kMailBoxBits are
// carried through the editor untouched.
constexpr uint16_t kMailModeBits = core::kMailNormal | core::kMailDirect | core::kMailHold | core::kMailCrash;
constexpr uint16_t kMailBoxBits =
    core::kMailLinkNewAreas | core::kMailRemoteMaintenance | core::kMailFsc75 | core::kMailCompressTics;

// Called on the state the editor starts from, before the working copy is made, so both begin
// equal. The form and the tests on a first character need terminated strings; a text member added
// to the editor belongs in this list.
void terminate_user(core::UserRecord& u) {
  terminated(u.user_name);
  terminated(u.user_password);
  terminated(u.user_comment);
  terminated(u.account_name);
  terminated(u.tic_packer);
  terminated(u.robot_name);
}

// The account name is the base name of a file in the accounts directory: no path, no extension.
int account_name_key(int ch) {
  // Refuses separators, the drive colon and the dot with -1, since selectuser_menu builds the file
  // name by adding the directory in front and ".acc" behind.
  if (ch == '\\' || ch == ':' || ch == '.' || ch == '/') return -1;
  return forms::file_name_key_filter(ch);
}

// The position of another user (not at skip) with the first address; -1 when there is none.
int other_user_with(const core::Context& ctx, const core::NodeAddress& address, std::size_t skip) {
  // An empty address is never a duplicate. The editor reports it as a missing field instead.
  if (address == core::NodeAddress{}) return -1;
  // For a new user skip equals the size of the list, so no entry is left out of the search.
  for (std::size_t i = 0; i < ctx.users.size(); ++i)
    if (i != skip && ctx.users[i].address() == address) return static_cast<int>(i);
  return -1;
}

// Where the edited user is stored, when it is: the sub-screens store their changes at once.
core::UserRecord* stored_user(Setup& st, std::size_t position, const core::NodeAddress& stored_address) {
  // The position alone could point to another user after the list has changed, so the address must
  // match as well. A new user has a position past the end and yields null. The pointer leads into
  // the vector and is good until the vector changes.
  if (position < st.ctx.users.size() && st.ctx.users[position].address() == stored_address)
    return &st.ctx.users[position];
  return nullptr;
}

// Area names are compared without regard to case, so "Files" counts as linked when "FILES" is.
bool has_link(const core::UserRecord& u, std::string_view name) {
  for (const core::UserAreaEntry& l : u.links)
    if (core::compare_nocase(core::field_text(l.area_name), name) == 0) return true;
  return false;
}

}  // namespace

core::UserRecord new_user() {
  core::UserRecord u;
  u.mail_flags = core::kMailNormal;
  // Bits 3, 12, 13 and 15 are clear in this value, one for each of the four exceptions named here.
  u.user_flags = 0x4FF7;  // all but "Erzeugen", "Zugriff frei", "Ist Uplink", "Areadesc" auswerten
  u.stats_since = static_cast<uint32_t>(host::now());
  return u;
}

int delete_user_at(Setup& st, std::size_t position) {
  // The user's block of userarea.tb goes too: the user areas must be in memory to be written anew.
  if (read_userareas(st) != 0 || position >= st.ctx.users.size()) return 1;
  // Users behind the deleted one move up by one place, so a position noted before this call may
  // now mean a different user or none.
  st.ctx.users.erase(st.ctx.users.begin() + static_cast<std::ptrdiff_t>(position));
  st.ctx.flags.changed[core::kKindUsers] = true;
  // Both kinds are marked, as removing the user changes the contents of both files.
  st.ctx.flags.changed[core::kKindUserAreas] = true;
  return 0;
}

// Serves two purposes: use decides whether choosing a row opens the user editor or the account
// file in the text editor. Insert and remove work on the user list in either case.
int selectuser_menu(Setup& st, UserListUse use) {
  if (read_userareas(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  forms::Form f;
  if (!open_form(st, f, kHelpUserList, 4, 3, 71, 20,
                 "{%16s   Adresse              Username                          Flags   Level}",
                 "selectuser_menu()"))
    return 1;
  // The box shows entries that stand for list indexes, not user records, so the list may grow or
  // move in memory while it is open. The page must live as long as the form.
  IndexPage page;
  forms::FormatRoutine format = [&ctx](const void* entry) -> std::string {
    // A row without an entry gets -1 and is drawn as an empty line, just like an index past the
    // end of the list.
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.users.size()))
      return "....................│....................................│.......│....."_cp;
    const core::UserRecord& u = ctx.users[static_cast<std::size_t>(i)];
    std::string name(core::field_text(u.user_name));
    // Gives the letter when the bit is set and a blank otherwise, which keeps the columns in
    // place. The "$" in front works the other way round and shows that free access is missing: an
    // active user with TICs and no free access starts with "$AT".
    auto flag = [&u](uint16_t mask, char letter) { return (u.user_flags & mask) ? letter : ' '; };
    return text::sformat("%-20.20s│%-36.36s│%c%c%c%c%c%c%c│%5u"_cp, core::format_address(u.address()).c_str(),
                         name.c_str(), (u.user_flags & core::kUserFreeAccess) ? ' ' : '$',
                         flag(core::kUserActive, 'A'), flag(core::kUserTics, 'T'), flag(core::kUserNotifys, 'N'),
                         flag(core::kUserMayCreate, 'C'), flag(core::kUserIsUplink, 'U'),
                         flag(core::kUserForwardRequests, 'F'), static_cast<unsigned>(u.user_level));
  };
  forms::RecordRoutine edit = [&st, use](void*, int index) {
    std::size_t position = static_cast<std::size_t>(index);
    // The editor checks the position itself and treats one past the end as a new user; the branch
    // for the account file has to check it here.
    if (use == UserListUse::kManager) {
      usermanager_menu(st, position);
    } else if (position < st.ctx.users.size()) {
      std::string account(core::field_text(st.ctx.users[position].account_name));
      // A user without an account name has no account file.
      if (!account.empty()) {
        // host_form may give back an empty name, and then no editor is started.
        std::string file = host::host_form(std::string(core::field_text(st.ctx.config.accounts_path)) + account + ".acc");
        if (!file.empty()) run_program(st, host::text_editor() + " " + file);
      }
    }
    return 0;
  };
  // The current size of the list is the position that makes usermanager_menu create a user. Its
  // result is 0 only if the user was added, which tells the box whether there is a new row.
  forms::RecordRoutine insert = [&st](void*, int) { return usermanager_menu(st, st.ctx.users.size()); };
  forms::RecordRoutine remove = [&st](void*, int index) {
    std::size_t position = static_cast<std::size_t>(index);
    if (position >= st.ctx.users.size()) return 1;
    // A refused question returns 1, the same as a failed deletion, so that 0 stands for a row that
    // is really gone.
    if (!forms::confirm_delete(st.sys, "user", std::string(core::field_text(st.ctx.users[position].user_name))))
      return 1;
    return delete_user_at(st, position);
  };
  if (bind_index_box(st, f, page, static_cast<int>(ctx.users.size()), format, edit, insert, remove) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "selectuser_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

// For a new user the result is 0 just when it was added. For an existing user, leaving without
// saving also gives 0, since the row is still there.
int usermanager_menu(Setup& st, std::size_t position) {
  core::Context& ctx = st.ctx;
  read_groups(st);
  if (read_userareas(st) != 0) return 1;
  const bool is_new = position >= ctx.users.size();
  // A copy by value, not a reference: the sub-dialogs can change the stored user while the editor
  // is open, and the final comparison needs the state it was opened with.
  core::UserRecord original = is_new ? new_user() : ctx.users[position];
  terminate_user(original);
  core::UserRecord work = original;
  // Lives outside the loop, so an address that was typed is still there when the form is opened
  // again.
  char address[30] = {};
  core::set_field(address, core::format_address(work.address()));
  // Completes the address first and looks for duplicates second, so that a short form is compared
  // as the full address it stands for. Returning 1 turns the text down.
  forms::CheckRoutine check_address = [&st, position](char* t) {
    complete_address(st.ctx.config, t, 30);
    core::NodeAddress a{};
    core::parse_address(t, a);
    if (other_user_with(st.ctx, a, position) >= 0) {
      error_box(st, "Es existiert bereits ein User mit der Adresse %s.", t);
      return 1;
    }
    return 0;
  };
  // Comes round again after answer 0, a missing field or a duplicate address. Everything typed is
  // kept in work and address.
  for (;;) {
    forms::Form f;
    // Two columns wider and one row higher than the markup was drawn for, so that the last
    // check box and the buttons' shadows (and a pressed button) lie inside the frame.
    if (!open_form(
            st, f, kHelpUserEditor, 3, 1, 70, 24,
            " {Username      :}\n {Adresse       :}\n {Passwort      :}\n {Create Gruppe :}\n"
            " {Kommentar     :}\n {Konto         :}\n {Level         :}\n"
            " Messageflags  : {%xNORMAL%xDIRECT%xHOLD%xCRASH}\n"
            " Richtung      : {Sendet       %f} {Empfängt   %f}\n"
            " Status        : {Aktiv        %f} {TICs       %f} {Notifys      %f}\n"
            " Darf Areas... : {Erzeugen     %f} {Bestellen  %f} {Abbstellen   %f}\n"
            " Kommandos     : {%%PAUSE       %f} {%%PWD       %f} {%%TIC         %f}\n"
            "                 {%%NOTIFY      %f} {%%RESCAN    %f} {%%COMPRESS    %f}\n"
            " Flags         : {Zugriff frei %f} {Ist Uplink %f}\n"
            "                 {Requests forwarden     %f} {\"Areadesc\" auswerten %f}\n"
            "                 {Neue Areas aufschalten %f}\n"
            " Wartung         {Fernwartung zulässig   %f} {FSC-75 kompatibel      %f}\n"
            " Komprimiere   : {TICs         %f}  {Packer   :}\n"
            " User benutzt  : {%xTambrelux%xAllfix%xFileScan%xanderes}  {Robotname:}\n\n"
            "       {%kGELINKTE ^GRUPPEN}   {%kGELINKTE ^AREAS}   {%k^STATISTIKEN}"_cp,
            "usermanager_menu()"))
      return is_new ? 1 : 0;
    IndexPage group_page;
    // mail_flags feeds both a choice and four check boxes, so it is split into two locals and put
    // together again after the form closes.
    uint16_t mail_mode = static_cast<uint16_t>(work.mail_flags & kMailModeBits);
    uint16_t mail_boxes = static_cast<uint16_t>(work.mail_flags & kMailBoxBits);
    forms::bind_text(f, work.user_name, 36, 36, nullptr, nullptr, nullptr);
    forms::bind_text(f, address, 30, 30, nullptr, nullptr, check_address);
    forms::bind_text(f, work.user_password, 9, 9, nullptr, upper_key, nullptr);
    bind_group_drop_down(st, f, &work.create_group, 50, group_page);
    forms::bind_text(f, work.user_comment, 60, 50, nullptr, nullptr, nullptr);
    forms::bind_text(f, work.account_name, 9, 9, nullptr, account_name_key, nullptr);
    forms::bind_unsigned(f, &work.user_level, 5, 5, nullptr);
    forms::bind_choice(f, &mail_mode, {core::kMailNormal, core::kMailDirect, core::kMailHold, core::kMailCrash});
    forms::bind_flags(f, &work.user_direction, forms::kBoxMask, 2, {core::kDirectionSends, core::kDirectionReceives});
    // Sixteen boxes in the order of the markup, from "Aktiv" to "Areadesc". They spread over
    // several lines but share the one word user_flags.
    forms::bind_flags(f, &work.user_flags, forms::kBoxMask, 16,
                      {core::kUserActive, core::kUserTics, core::kUserNotifys, core::kUserMayCreate,
                       core::kUserMayLink, core::kUserMayUnlink, core::kUserCmdPause, core::kUserCmdPwd,
                       core::kUserCmdTic, core::kUserCmdNotify, core::kUserCmdRescan, core::kUserCmdCompress,
                       core::kUserFreeAccess, core::kUserIsUplink, core::kUserForwardRequests,
                       core::kUserUseAreadesc});
    // Starts with "Neue Areas aufschalten", which is drawn among the user flags but kept in
    // mail_flags, so it belongs to this group.
    forms::bind_flags(f, &mail_boxes, forms::kBoxMask, 4,
                      {core::kMailLinkNewAreas, core::kMailRemoteMaintenance, core::kMailFsc75,
                       core::kMailCompressTics});
    forms::bind_text(f, work.tic_packer, 4, 4, nullptr, lower_key, nullptr);
    // The one mapping of robot_type: Tambrelux 0, FileScan 1, Allfix 2, any other robot 3.
    forms::bind_choice(f, &work.robot_type,
                       {core::kRobotTambrelux, core::kRobotAllfix, core::kRobotFileScan, core::kRobotOther});
    forms::bind_text(f, work.robot_name, 20, 20, nullptr, nullptr, nullptr);
    // Passes original too, so that a group stored at once is entered there as well and the
    // comparison at the end does not see it as an edit.
    forms::bind_button(f, [&st, &work, &original, position] {
      usergroup_menu(st, work, original, position);
      return 0;
    }, 0);
    forms::bind_button(f, [&st, &work, position] {
      userarea_menu(st, work, position);
      return 0;
    }, 0);
    forms::bind_button(f, [&st, &work] {
      statistics_box(st, work.stats_since, work.stats_last, work.bytes_in, work.files_in, work.bytes_out,
                     work.files_out);
      return 0;
    }, 0);
    forms::form_run(f);
    forms::form_close(f);
    // Clears both edited parts before setting them anew; without that a mode chosen earlier would
    // stay set beside the new one.
    work.mail_flags = static_cast<uint16_t>((work.mail_flags & ~(kMailModeBits | kMailBoxBits)) | mail_mode | mail_boxes);
    // Starts from zero so that parts the text does not name are 0 and not left over. An emptied
    // field then gives zone 0, which is reported as a missing address.
    core::NodeAddress a{};
    core::parse_address(address, a);
    work.user_addresses[0] = a;

    // Nothing to ask when the copy equals the opening state. A new user that was left at its
    // defaults is dropped here with 1.
    if (core::same_stored_user(work, original)) return is_new ? 1 : 0;
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer != 2) return is_new ? 1 : 0;
    // The required fields are checked once saving has been chosen, so an unfinished user can still
    // be discarded. The first one found missing is reported.
    const char* missing = nullptr;
    if (work.user_name[0] == 0) {
      missing = "Username";
    } else if (work.user_password[0] == 0) {
      missing = "Password";
    } else if (work.address().zone == 0) {
      missing = "Address";
    } else if (work.robot_name[0] == 0) {
      missing = "Robotname";
    } else if (work.user_direction == 0) {
      missing = "Send/Receive Flag";
    }
    if (missing) {
      error_box(st, kMissingField, missing);
      continue;
    }
    // The same test as on the address field, made again on the parsed address that is about to be
    // stored.
    if (other_user_with(ctx, work.address(), position) >= 0) {
      error_box(st, "Es existiert bereits ein User mit der Adresse %s.", address);
      continue;
    }
    // Adds or replaces the whole record. work already contains the groups and links the
    // sub-dialogs have stored, so replacing the entry does not take them back.
    int r = is_new ? core::add_user(ctx, work) : core::store_user_at(ctx, position, work);
    st.reporter.done();
    return is_new && r != 0 ? 1 : 0;
  }
}

// Lists all groups and switches the user's membership when one is chosen. user is the editor's
// working copy, opened_with the state it is compared against.
int usergroup_menu(Setup& st, core::UserRecord& user, core::UserRecord& opened_with, std::size_t list_position) {
  if (read_groups(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  // Taken from the opening state, because the address in the working copy may already have been
  // edited and would no longer match the stored user.
  const core::NodeAddress stored_address = opened_with.address();
  forms::Form f;
  if (!open_form(st, f, kHelpUserGroups, 28, 2, 41, 20, "{%16s     Beschreibung der Gruppe        Aktiv}",
                 "usergroup_menu()"))
    return 1;
  IndexPage page;
  forms::FormatRoutine format = [&ctx, &user](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.groups.size())) return "...................................│....."_cp;
    const core::GroupRecord& g = ctx.groups[static_cast<std::size_t>(i)];
    std::string d(core::field_text(g.group_description));
    return text::sformat("%-35.35s│%5s"_cp, d.c_str(), user.in_group(g.group_number) ? "ja" : "nein");
  };
  forms::RecordRoutine edit = [&](void*, int index) {
    if (index < 0 || index >= static_cast<int>(ctx.groups.size())) return 0;
    const uint16_t number = ctx.groups[static_cast<std::size_t>(index)].group_number;
    // Worked out once on the working copy and then applied to the stored user as well, so both end
    // up with the same setting.
    const bool on = !user.in_group(number);
    user.set_group(number, on);
    // Stored at once; the group alone is then no change the editor has to ask about.
    if (core::UserRecord* stored = stored_user(st, list_position, stored_address)) {
      // Starts from the stored user and not from the working copy; otherwise name, password and
      // other unsaved edits would be stored along with the group.
      core::UserRecord copy = *stored;
      copy.set_group(number, on);
      core::update_user(ctx, copy);
      // Reached for a stored user only. For a new one the group stays a difference from the
      // opening state, and the editor asks about it.
      opened_with.set_group(number, on);
    }
    return 0;
  };
  if (bind_index_box(st, f, page, static_cast<int>(ctx.groups.size()), format, edit, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "usergroup_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

int userarea_menu(Setup& st, core::UserRecord& user, std::size_t list_position) {
  if (read_userareas(st) != 0) return 1;
  core::Context& ctx = st.ctx;
  // The links of a stored user are changed on the stored user (so that nothing else of the edited
  // copy is stored before the change question); the copy takes over the new links.
  const core::NodeAddress stored_address =
      list_position < ctx.users.size() ? ctx.users[list_position].address() : core::NodeAddress{};
  // Runs a link operation on the right record: a copy of the stored user if there is one, else the
  // edited user itself, whose links then wait until it is added.
  auto with_target = [&](const std::function<void(core::UserRecord&)>& op) {
    if (core::UserRecord* stored = stored_user(st, list_position, stored_address)) {
      core::UserRecord copy = *stored;
      op(copy);
      // Takes back the links and nothing else, so unsaved edits in the other members of the
      // working copy survive.
      user.links = copy.links;
    } else {
      op(user);
    }
    st.reporter.done();
  };
  forms::Form f;
  if (!open_form(st, f, kHelpUserAreas, 15, 2, 54, 20, "{%16s     Beschreibung der Area                       Flags}",
                 "userarea_menu()"))
    return 1;
  IndexPage page;
  forms::FormatRoutine format = [&user](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(user.links.size()))
      return "..................................................│..."_cp;
    const core::UserAreaEntry& l = user.links[static_cast<std::size_t>(i)];
    std::string name(core::field_text(l.area_name));
    return text::sformat("%-50.50s│%c%c%c"_cp, name.c_str(), (l.link_flags & core::kLinkFreeAccess) ? ' ' : '$',
                         (l.link_flags & core::kLinkSends) ? 'S' : ' ', (l.link_flags & core::kLinkReceives) ? 'R' : ' ');
  };
  forms::RecordRoutine edit = [&](void*, int index) {
    if (index < 0 || index >= static_cast<int>(user.links.size()) || ctx.areas.empty()) return 0;
    // A copy, because with_target replaces user.links while the flags and the name are still in
    // use.
    const core::UserAreaEntry l = user.links[static_cast<std::size_t>(index)];
    std::string name(core::field_text(l.area_name));
    with_target([&](core::UserRecord& u) { edit_userarea(st, u, name, false, l.link_flags); });
    return 0;
  };
  forms::RecordRoutine insert = [&](void*, int) {
    std::string name = insert_userarea(st, user);
    if (name.empty()) return 1;
    // The operation passes no result through with_target, so success is read from the number of
    // links: one more means that a row was added.
    const std::size_t before = user.links.size();
    with_target([&](core::UserRecord& u) { edit_userarea(st, u, name, true, 0); });
    return user.links.size() > before ? 0 : 1;
  };
  // Measures success in the same way as insert, with one link fewer as the sign that unlink_area
  // did remove it.
  forms::RecordRoutine remove = [&](void*, int index) {
    if (index < 0 || index >= static_cast<int>(user.links.size())) return 1;
    std::string name(core::field_text(user.links[static_cast<std::size_t>(index)].area_name));
    if (!forms::confirm_delete(st.sys, "userarea", name)) return 1;
    const std::size_t before = user.links.size();
    with_target([&](core::UserRecord& u) { core::unlink_area(ctx, u, name); });
    return user.links.size() < before ? 0 : 1;
  };
  // The result is not needed here: edit does nothing while the area list is empty, and
  // insert_userarea loads and checks the list itself.
  read_areas(st);
  if (bind_index_box(st, f, page, static_cast<int>(user.links.size()), format, edit, insert, remove) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "userarea_menu()");
    return 1;
  }
  forms::form_run(f);
  forms::form_close(f);
  return 0;
}

// Lets the operator pick an area for the user and returns its name, or an empty string if nothing
// was picked. It changes no links; the caller does that with the name.
std::string insert_userarea(Setup& st, const core::UserRecord& user) {
  if (read_areas(st) != 0 || st.ctx.areas.empty()) return std::string();
  read_groups(st);
  core::Context& ctx = st.ctx;
  forms::Form f;
  if (!open_form(st, f, kHelpPickArea, 34, 3, 37, 20, "{%16s     Area                            }", "insert_userarea()"))
    return std::string();
  IndexPage page;
  forms::FormatRoutine format = [&ctx, &user](const void* entry) -> std::string {
    int i = entry ? IndexPage::index_of(entry) : -1;
    if (i < 0 || i >= static_cast<int>(ctx.areas.size())) return "..│................................│."_cp;
    const core::AreaRecord& a = ctx.areas[static_cast<std::size_t>(i)];
    std::string name(core::field_text(a.area_name));
    // Shows beforehand what choosing the area would meet: G for a group the user is not in, S for
    // an area level above the user's, A for an area already linked.
    return text::sformat("%c%c│%-32.32s│%c"_cp, user.in_group(a.area_group) ? ' ' : 'G',
                         a.area_level > user.user_level ? 'S' : ' ', name.c_str(), has_link(user, name) ? 'A' : ' ');
  };
  // The edit routine returns 1 on all its paths, so a pick is known by this string being filled
  // and not by a return value.
  std::string chosen;
  forms::RecordRoutine edit = [&](void*, int index) {
    if (index < 0 || index >= static_cast<int>(ctx.areas.size())) return 1;
    const core::AreaRecord a = ctx.areas[static_cast<std::size_t>(index)];
    std::string name(core::field_text(a.area_name));
    // The one refusal without a way round. The two tests below are warnings: they end the pick
    // when error_box returns nonzero and go on when it returns 0.
    if (has_link(user, name)) {
      error_box(st, "Area \"%s\" ist bereits für aktuellen User aktiv!"_cp, name.c_str());
      return 1;
    }
    if (!user.in_group(a.area_group)) {
      std::string group = group_description(st, a.area_group);
      if (error_box(st, "Gruppe \"%s\" ist nicht aktiv für aktuellen User!"_cp, group.c_str())) return 1;
    }
    // An equal level passes. An area of level 50 brings the question for a user of level 20, but
    // not for one of level 50.
    if (a.area_level > user.user_level) {
      if (error_box(st, "Area \"%s\" hat ein höheres Securitylevel als aktueller User!"_cp, name.c_str())) return 1;
    }
    chosen = name;
    return 1;
  };
  if (bind_index_box(st, f, page, static_cast<int>(ctx.areas.size()), format, edit, nullptr, nullptr) < 0) {
    forms::form_close(f);
    error_box(st, core::kOutOfMemory, "insert_userarea()");
    return std::string();
  }
  forms::form_run(f);
  forms::form_close(f);
  return chosen;
}

// Edits the direction and access flags of one link and hands them to link_area. user is the record
// chosen by with_target, and area_name identifies the link.
int edit_userarea(Setup& st, core::UserRecord& user, const std::string& area_name, bool is_new, uint16_t flags) {
  // Declared outside the loop, so going back from the question shows the boxes as they were last
  // set.
  uint16_t work = flags;
  for (;;) {
    forms::Form f;
    if (!open_form(st, f, kHelpUserAreaEditor, 11, 10, 62, 4,
                   " Richtung: {Sendet       %f}  {Empfängt %f}\n Flags   : {Zugriff frei %f}"_cp, "edit_userarea()"))
      return 1;
    forms::window_title(st.ui.screen, f.window, "Editiere Userarea: %-.20s", area_name.c_str());
    forms::bind_flags(f, &work, forms::kBoxMask, 3, {core::kLinkSends, core::kLinkReceives, core::kLinkFreeAccess});
    forms::form_run(f);
    forms::form_close(f);
    // A new link is made as soon as the form closes, with no question and whichever boxes are set;
    // picking the area was already the decision.
    if (is_new) return core::link_area(st.ctx, user, area_name, work, true);
    // For an existing link, unchanged flags end here without a question and without a call that
    // would store anything.
    if (work == flags) return 0;
    int answer = save_changes_question(st);
    if (answer == 0) continue;
    if (answer == 2) return core::link_area(st.ctx, user, area_name, work, true);
    return 0;
  }
}

}  // namespace tbsetup
