/*
 * Packs the duplicate records and finds messages whose attached files are gone and files that have
 * already been sent. The scan first collects the subject words of the netmail messages in one
 * table, which then answers two opposite questions: which named files are missing, and which files
 * in the outbound and passthrough directories nobody names any more. A file counts as sent only
 * when neither an attach nor a flow file names it, so the scan must succeed before the table may
 * decide a deletion. Without their option the message and file steps only log what they find.
 */
#include "tambrl/commands/clean.h"

#include <new>
#include <unordered_set>

#include "core/dir_list.h"
#include "core/errors.h"
#include "core/fields.h"
#include "core/names.h"
#include "core/wildcard.h"
#include "platform/console.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "tambrl/frontend/dispatcher.h"
#include "tambrl/netmail/msg_header.h"
#include "tambrl/netmail/netmail_store.h"
#include "tambrl/toss/dupe_db.h"
#include "tambrl/toss/flow_files.h"

namespace commands {

namespace {

const char* const kCleanHelp =
    "■ CLEAN\t\t</p> </t> </m> </d> </a>\n\n"
    "Parameter sind:\n\n"
    "/p\tlöscht verschickte Dateien\n"
    "/t\tlöscht verschickte TICs\n"
    "/m\tlöscht Fileattach-Messages, deren Dateien fehlen\n"
    "/d\tüberarbeite Dupe-Records\n"
    "/a\tmache alles obige\n\n"
    "Das /p Parameter ist notwendig, wenn Du Passthrough-Areas hast, um die ver-\n"
    "sendeten Dateien zu löschen. /t ist notwendig, wenn Du TAMBRL konfiguriert hast\n"
    "nur eine Mail pro Datei und TIC zu erzeugen. In diesem Fall werden TICs nicht\n"
    "vom Mailer gelöscht. /m löscht Messages ohne ihre Dateiattaches. /d packt die\n"
    "Dupe-Records und setzt sie auf die definierte Größe zurück.\n"
    "Dies sollte einmal pro Tag aufgerufen werden. Ohne Parameter wird alles bloß\n"
    "simuliert.\n"_cp;

// TIC files and TIC bundles.
const char* const kTicPattern = "*.[a-zt][0-9i]c";

constexpr std::size_t kMaxPathWord = 71;

// A host path with "." components, ".." components and doubled separators taken out, so that
// two spellings of one path compare equal.
std::string collapse_host_path(std::string_view path) {
  // Works on the text alone, without asking the file system. "/a/./b//../c" collects a and b,
  // drops b again at the ".." and gives "/a/c". A ".." at the root is dropped, while one that
  // leads a relative path is kept, as there is no component to take back. A trailing separator is
  // lost, so a caller that appends names has to add it again.
  std::vector<std::string_view> parts;
  const bool absolute = !path.empty() && path.front() == '/';
  std::size_t pos = 0;
  while (pos <= path.size()) {
    std::size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// The host form of a subject word, whatever its spelling (host or DOS form, a drive, "."
// and ".." components), folded to lower case; empty when it cannot be mapped.
std::string resolved_word(std::string_view word) {
  std::string host_path = host::host_form(host::import_path(word));
  if (host_path.empty()) return host_path;
  return text::to_lower(collapse_host_path(host_path));
}

int invalid_option(core::Context& ctx, const std::string& param) {
  core::log_msg(ctx, 0, "Ungültige Option: \"%s\"!\n"_cp, param.c_str());
  return 1;
}

void out_of_memory(core::Context& ctx, const char* where) {
  core::report_error(ctx, core::kOutOfMemory, where);
}

// Reads the subject words of one message into the table. 0, 1 when it cannot be read (reported),
// 2 when memory runs out (reported).
int scan_message(core::Context& ctx, const std::string& directory, const std::string& name,
                 uint32_t number, std::vector<AttachEntry>& table) {
  const std::string path = directory + name;
  host::File stream;
  if (!stream.open_regular(path)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return 1;
  }
  netmail::MsgHeaderBytes raw;
  if (!stream.read(raw.data(), raw.size())) {
    core::report_path_error(ctx, core::kCannotRead, path);
    return 1;
  }
  stream.close();
  netmail::MsgHeader header;
  netmail::decode_header(raw.data(), header);
  // Without this flag the subject is not taken as a list of files, and the message adds nothing to
  // the table.
  if (!(header.attribute & netmail::kAttrFileAttached)) return 0;

  const std::string subject = text::to_lower(core::field_text(header.subject));
  std::size_t pos = 0;
  while (pos < subject.size()) {
    std::size_t end = subject.find(' ', pos);
    // The last word runs to the end of the subject; pos then lands beyond its size and ends the
    // loop. Two blanks in a row give an empty word, which is skipped below.
    if (end == std::string::npos) end = subject.size();
    std::string word = core::trim(std::string_view(subject).substr(pos, end - pos));
    pos = end + 1;
    if (word.empty()) continue;  // names no file
    // Cut before the lookup, so that the file looked for is the very text the table stores.
    if (word.size() > kMaxPathWord) word.resize(kMaxPathWord);
    // Must come before the word is moved into the table. The answer is a snapshot:
    // check_missing_attaches relies on it and does not look again.
    const bool exists = host::exists(host::import_path(word));
    try {
      table.push_back(AttachEntry{number, name, std::move(word), exists});
    } catch (const std::bad_alloc&) {
      out_of_memory(ctx, "scan_netpath(): MAXMAIL");
      return 2;
    }
  }
  return 0;
}

}  // namespace

int parse_clean_options(core::Context& ctx, const std::vector<std::string>& params,
                        unsigned& options) {
  options = 0;
  for (const std::string& p : params) {
    // Only the letter after the sign is read, so "-Passthru" means the same as "/p". An empty
    // parameter or a lone "/" is refused.
    if (p.size() < 2 || (p[0] != '/' && p[0] != '-')) return invalid_option(ctx, p);
    switch (text::upper_char(p[1])) {
      case 'A':
        options = kCleanAll;
        break;
      case 'D':
        options |= kCleanDupes;
        break;
      case 'M':
        options |= kCleanMessages;
        break;
      case 'P':
        options |= kCleanPassthru;
        break;
      case 'T':
        options |= kCleanTics;
        break;
      default:
        return invalid_option(ctx, p);
    }
  }
  return 0;
}

int scan_netpath(core::Context& ctx, std::vector<AttachEntry>& table) {
  core::log_msg(ctx, 2, "Scanne Netmail Directory nach Fileattaches...");
  table.clear();
  const std::string directory(core::field_text(ctx.config.netmail_path));
  core::DirList list;
  if (!list.open(directory)) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return 1;
  }
  // This sets only the order of the scan, and with it that of the log. The words of one message
  // follow each other in the table in any case, because each message is read in one go.
  list.sort([](const core::DirEntry& a, const core::DirEntry& b) {
    return netmail::compare_by_number(a.name, b.name);
  });
  while (const core::DirEntry* e = list.read()) {
    // ".msg" may stand anywhere in the name, so "5.msg.old" passes this test too.
    if ((e->attributes & host::kAttrDirectory) || e->name.find(".msg") == std::string::npos)
      continue;
    const uint32_t number = static_cast<uint32_t>(netmail::name_number(e->name));
    if (number == 0) {
      console::err(text::sformat_shown("Ignoriere: \"%s\"", e->name.c_str()));
      continue;
    }
    if (!e->regular) {  // a link, FIFO or device is no message (and a FIFO would never answer)
      core::report_error(ctx, core::kNotRegular, (directory + e->name).c_str());
      continue;
    }
    core::log_msg(ctx, core::kScreenOnly, "Scanne  : %12s\r", e->name.c_str());
    // One message that cannot be read ends the whole scan: with its words lacking from the table,
    // files it still has to send would look like sent ones to delete_sent_files.
    if (scan_message(ctx, directory, e->name, number, table) != 0) return 1;
  }
  list.close();
  core::log_msg(ctx, 1, "%i Fileattaches gefunden.", static_cast<int>(table.size()));
  return 0;
}

void check_missing_attaches(core::Context& ctx, const std::vector<AttachEntry>& table,
                            bool remove) {
  const std::string directory(core::field_text(ctx.config.netmail_path));
  long missing = 0;
  std::size_t i = 0;
  while (i < table.size()) {
    // One message: its entries follow each other.
    const std::string& name = table[i].message_name;
    bool some_exists = false;
    // Entries are grouped by file name because two names can carry the same number. The reference
    // stays valid while i moves on, as the table does not change here.
    for (; i < table.size() && table[i].message_name == name; ++i) {
      const AttachEntry& entry = table[i];
      if (entry.exists) {
        some_exists = true;
        continue;
      }
      ++missing;
      core::log_msg(ctx, 0, "   Fehlt    : (%4lu.msg) \"%s\"",
                    static_cast<unsigned long>(entry.message), entry.path.c_str());
    }
    // A single file that exists keeps the message: for "a.zip b.zip" with only b.zip missing, one
    // missing file is logged and counted, and the message stays.
    if (!remove || some_exists) continue;
    // The message is removed by the name it was read from: "0005.msg" or "5.msg.old" must not
    // take "5.msg" with them.
    const std::string path = directory + name;
    if (host::remove_file(path)) {
      core::log_msg(ctx, 0, "-> Entfernt  : \"%s\"", path.c_str());
    } else {
      core::report_path_error(ctx, core::kCannotDelete, path);
    }
  }
  core::log_msg(ctx, 1, "%li fehlende Attach(es) gefunden.", missing);
}

int delete_sent_files(core::Context& ctx, const std::vector<AttachEntry>& table,
                      const std::vector<std::string>& in_flow_files, std::string_view directory, bool remove,
                      const char* kind, bool passthrough) {
  core::log_msg(ctx, 2, "Lösche verschickte %s Dateien..."_cp, kind);
  core::DirList list;
  std::string host_directory = host::host_form(directory);
  // An empty host form has to stop here, since back() below needs at least one character.
  if (host_directory.empty() || !list.open(directory)) {
    core::report_path_error(ctx, core::kCannotOpen, directory);
    return 1;
  }
  host_directory = text::to_lower(host_directory);
  if (host_directory.back() != '/') host_directory += '/';
  // Collapsing takes off the final separator, which is put back so that names can be appended.
  // Both spellings are kept for the comparison: "/out/../pass/" is also looked up as "/pass/".
  std::string collapsed_directory = collapse_host_path(host_directory);
  if (collapsed_directory.empty() || collapsed_directory.back() != '/') collapsed_directory += '/';

  // Every word as it stands, and every word in its host form, so that a waiting file is found
  // however the program that wrote the attach spelled its path.
  std::unordered_set<std::string> named;
  // An entry can go in under two spellings; the set drops duplicates and makes the test for each
  // directory entry a single lookup.
  for (const AttachEntry& entry : table) {
    named.insert(entry.path);
    std::string resolved = resolved_word(entry.path);
    if (!resolved.empty()) named.insert(std::move(resolved));
  }
  // A file that a flow file still names waits for the mailer, as one named by an attach.
  for (const std::string& path : in_flow_files) {
    named.insert(path);
    std::string resolved = resolved_word(path);
    if (!resolved.empty()) named.insert(std::move(resolved));
  }

  long count = 0;
  while (const core::DirEntry* e = list.read()) {
    const std::string& name = e->name;
    // Names with a leading dot, the two description files, backups and directories are never
    // counted as sent, whatever the messages say.
    if (name.starts_with('.') || name == "files.bbs" || name == "descript.ion" ||
        name.find(".bak") != std::string::npos || (e->attributes & host::kAttrDirectory)) {
      continue;
    }
    const bool tic = core::wildcard_match(kTicPattern, name) == core::kWildcardMatch;
    // Each call handles one kind. With passthrough false a name that is no TIC gives false ==
    // false and is skipped; with passthrough true it is the TICs that are skipped.
    if (tic == passthrough) continue;
    if (named.contains(host_directory + name) || named.contains(collapsed_directory + name))
      continue;

    // The directory is joined to the name as it stands, so it must already end with its separator.
    const std::string path = text::to_lower(std::string(directory) + name);
    core::log_msg(ctx, 0, "   Verschickt: \"%s\"", path.c_str());
    ++count;
    if (!remove) continue;
    // A failed deletion is reported and the loop goes on; the file stays in the count, which
    // covers files found, not files removed.
    if (host::remove_file(path)) {
      core::log_msg(ctx, 0, "-> Entfernt  : \"%s\"", path.c_str());
    } else {
      core::report_path_error(ctx, core::kCannotDelete, path);
    }
  }
  list.close();
  core::log_msg(ctx, 1, "%li versendete Datei(en) gefunden.", count);
  return 0;
}

int clean_command(core::Context& ctx, const std::vector<std::string>& params) {
  if (frontend::command_help(kCleanHelp, params, 0)) return 0;
  unsigned options = 0;
  // A wrong option ends the command before the run lock is asked for and before anything is
  // changed.
  if (parse_clean_options(ctx, params, options) != 0) return 1;
  frontend::hold_run_lock(ctx);
  if (options & kCleanDupes) {
    toss::pack_dupes(ctx);  // its failures are its own to report
    // With /d alone the work ends here. No option at all does not come this way and goes on to the
    // simulation, and "/d /p" does both.
    if (!(options & ~static_cast<unsigned>(kCleanDupes))) return 0;
  }

  std::vector<AttachEntry> table;
  try {
    // Reserving sets no limit: the table can still grow past kMaxMail, and scan_message handles
    // memory running out there.
    table.reserve(kMaxMail);
  } catch (const std::bad_alloc&) {
    out_of_memory(ctx, "clean()");
    return 1;
  }
  core::log_msg(ctx, 2, "Verwende %lu Byte Speicher.",
                static_cast<unsigned long>(table.capacity() * sizeof(AttachEntry)));
  // Nothing below may run on a partial table, because a name lacking from it would make a waiting
  // file look sent.
  if (scan_netpath(ctx, table) != 0) return 1;

  check_missing_attaches(ctx, table, options & kCleanMessages);
  // Read once and used for both directories, so both deletions spare the same waiting files.
  const std::vector<std::string> in_flow_files = toss::flow_files_waiting(ctx);
  // The result is not used: when the outbound directory cannot be opened, that is reported inside
  // and the passthrough directory still gets its turn.
  delete_sent_files(ctx, table, in_flow_files, core::field_text(ctx.config.outbound_path), options & kCleanTics,
                    "TIC", false);
  delete_sent_files(ctx, table, in_flow_files, core::field_text(ctx.config.passthru_path),
                    options & kCleanPassthru, "passthrough", true);
  return 0;
}

}  // namespace commands
