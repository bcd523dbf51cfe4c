/*
 * Hands lines to a mailer through one flow file per node and flavour, and writes to it only while
 * holding the node's busy flag. When the flag cannot be had or the write fails, the lines go to a
 * pending file in the work directory. A later call sends those without waiting and rewrites the
 * pending file with what is left. The waiting files are collected from the flow files and the
 * pending file together. The busy nodes and the wait time are shared by the calls and last until
 * they are reset.
 */
#include "tambrl/toss/flow_files.h"

#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace toss {

namespace {

// Applies to announce_files only; send_pending_lines does not wait.
int busy_wait_ms = 5000;

// Nodes found busy in this run: their later lines are kept without waiting again.
std::set<std::pair<std::string, char>> busy_nodes;

const char kPendingName[] = "bso.pending";

std::string pending_path(const core::Context& ctx) { return ctx.work_path + kPendingName; }

FlowNames names_for(const core::Context& ctx, const core::NodeAddress& address, char flavour) {
  return flow_names(core::field_text(ctx.config_ext.bso_outbound),
                    core::effective_bso_zone(ctx.config_ext, ctx.config), address, flavour);
}

// The zone and point directories below the outbound, made when missing.
bool make_directories(core::Context& ctx, const FlowNames& names) {
  const std::string outbound(core::field_text(ctx.config_ext.bso_outbound));
  std::string dir = names.directory;
  std::vector<std::string> missing;
  while (dir.size() > outbound.size() && !host::is_directory(dir)) {
    missing.push_back(dir);
    // The search starts before the closing backslash, so "C:\out\00f00005.pnt\" is shortened to
    // "C:\out\".
    const std::size_t cut = dir.find_last_of('\\', dir.size() - 2);
    if (cut == std::string::npos) break;
    dir.resize(cut + 1);
  }
  // The list was collected from the deepest directory upwards, so it is walked backwards to make
  // each parent before its child.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // Another program may make the directory in the meantime; a failed call is no error as long as
    // the directory is there.
    if (!host::make_directory(*it) && !host::is_directory(*it)) {
      core::report_path_error(ctx, core::kCannotCreate, *it);
      return false;
    }
  }
  return true;
}

// After kTaken the caller owns the busy flag and must remove the file; after the other two there
// is nothing to release.
enum class Take { kTaken, kBusy, kFailed };

Take take_node(const FlowNames& names, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    host::File flag;
    // Creating the file exclusively is the lock itself: of two programs trying at once only one
    // succeeds.
    if (flag.create_exclusive(names.busy)) {
      // The mailer's way: the flag holds the process id of its holder.
      flag.write(text::sformat("%d\n", static_cast<int>(::getpid())));
      flag.close();
      return Take::kTaken;
    }
    // An error number other than 7 ends the attempt at once; with 7 the flag is tried again until
    // the deadline.
    if (host::error_number() != 7) return Take::kFailed;
    // Checked after a try, so a wait of 0 still makes one. With 5000 ms and pauses of 100 ms there
    // are about 50.
    if (std::chrono::steady_clock::now() >= deadline) return Take::kBusy;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Accepts both kinds of line end and drops empty lines, so its result cannot be used to restore a
// file byte for byte.
std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

// Each row repeats the address and flavour before the line. send_pending_lines finds the parts by
// the first blank, so this format and the reading there must change together.
bool keep_lines(core::Context& ctx, const core::NodeAddress& address, char flavour,
                const std::vector<std::string>& lines) {
  std::string bytes;
  const std::string node = core::format_address(address);
  for (const std::string& line : lines) bytes += node + " " + flavour + " " + line + "\n";
  if (!host::append_or_create(pending_path(ctx), bytes)) {
    core::report_path_error(ctx, core::kCannotWrite, pending_path(ctx));
    return false;
  }
  return true;
}

// Appends to a taken node's flow file the lines it does not hold yet (each line once).
bool append_new_lines(core::Context& ctx, const FlowNames& names,
                      const std::vector<std::string>& lines, bool skip_present) {
  std::vector<std::string> fresh;
  // Lines from the pending file may have reached the flow file already, if the pending file could
  // not be rewritten afterwards. Comparing with the present lines avoids sending them twice.
  if (skip_present) {
    std::string present;
    // The result is not checked: without a flow file the text stays empty and all lines count as
    // new.
    host::read_file(names.flow, present);
    std::set<std::string> have;
    for (const std::string& line : split_lines(present)) have.insert(line);
    for (const std::string& line : lines) {
      if (have.insert(line).second) fresh.push_back(line);
    }
  } else {
    fresh = lines;
  }
  if (fresh.empty()) return true;
  if (!host::append_or_create(names.flow, joined(fresh))) {
    core::report_path_error(ctx, core::kCannotWrite, names.flow);
    return false;
  }
  return true;
}

}  // namespace

bool flow_files_used(const core::Context& ctx) { return ctx.config_ext.bso_outbound[0] != '\0'; }

char flow_flavour(uint16_t mail_flags) {
  // Only the low four bits choose the flavour; higher bits do not matter.
  switch (mail_flags & 0x0F) {
    case core::kMailCrash:
      return 'c';
    case core::kMailHold:
      return 'h';
    case core::kMailDirect:
      return 'd';
    default:
      return 'f';
  }
}

FlowNames flow_names(std::string_view outbound, int own_zone, const core::NodeAddress& address,
                     char flavour) {
  FlowNames names;
  std::string dir(outbound);
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  // Zone 0 is treated as the own zone. For another one the suffix joins the directory name: with
  // outbound "C:\out\" zone 3 gives "C:\out.003\" and zone 26 gives "C:\out.01a\".
  if (address.zone != 0 && address.zone != own_zone) {
    dir.pop_back();
    dir += text::sformat(".%03x\\", static_cast<unsigned>(address.zone));
  }
  // Net 240 and node 5 give "00f00005"; point 7 below it gives the directory "00f00005.pnt\" and
  // the stem "00000007".
  std::string stem = text::sformat("%04x%04x", static_cast<unsigned>(address.net),
                                   static_cast<unsigned>(address.node));
  if (address.point != 0) {
    dir += stem + ".pnt\\";
    stem = text::sformat("%08x", static_cast<unsigned>(address.point));
  }
  names.directory = dir;
  names.flow = dir + stem + "." + flavour + "lo";
  // The flag's name carries no flavour, so one flag guards all flow files of the node.
  names.busy = dir + stem + ".bsy";
  return names;
}

// True means that the lines are in the flow file or kept for later. It is false only when the
// pending file cannot be written either.
bool announce_files(core::Context& ctx, const core::NodeAddress& address, uint16_t mail_flags,
                    const std::vector<std::string>& lines) {
  if (lines.empty()) return true;
  const char flavour = flow_flavour(mail_flags);
  const FlowNames names = names_for(ctx, address, flavour);
  const std::string node = core::format_address(address);
  if (busy_nodes.count({node, flavour}) == 0 && make_directories(ctx, names)) {
    switch (take_node(names, busy_wait_ms)) {
      case Take::kTaken: {
        const bool appended = append_new_lines(ctx, names, lines, false);
        // Removed whether or not the append worked; a flag left behind would keep the node busy
        // for the mailer and for later calls.
        host::remove_file(names.busy);
        if (appended) return true;
        break;
      }
      case Take::kBusy:
        core::log_msg(ctx, 1, "%s ist belegt: die Zeilen für %s bleiben in %s"_cp,
                      host::host_form(names.busy).c_str(), node.c_str(), kPendingName);
        // Later lines for this node and flavour go straight to the pending file, so a long hold
        // costs the wait only once. A failure to create the flag is not remembered and is tried
        // again.
        busy_nodes.insert({node, flavour});
        break;
      case Take::kFailed:
        core::report_path_error(ctx, core::kCannotCreate, names.busy);
        break;
    }
  }
  return keep_lines(ctx, address, flavour, lines);
}

bool send_pending_lines(core::Context& ctx) {
  const std::string path = pending_path(ctx);
  if (!host::exists(path)) return true;
  std::string bytes;
  if (!host::read_file(path, bytes)) {
    core::report_path_error(ctx, core::kCannotRead, path);
    return false;
  }
  // The kept lines per node and flavour, in their order.
  std::map<std::pair<std::string, char>, std::vector<std::string>> nodes;
  // The map sorts by address text, so the order of first appearance is kept separately.
  std::vector<std::pair<std::string, char>> order;
  for (const std::string& row : split_lines(bytes)) {
    const std::size_t blank = row.find(' ');
    // With the first blank at 5 the flavour stands at 6, the second blank at 7 and the line from 8
    // on, so the row needs at least 9 characters. Rows of another form are passed over and are not
    // written back.
    if (blank == std::string::npos || row.size() < blank + 4 || row[blank + 2] != ' ') continue;
    const std::pair<std::string, char> key{row.substr(0, blank), row[blank + 1]};
    auto [it, fresh] = nodes.try_emplace(key);
    if (fresh) order.push_back(key);
    it->second.push_back(row.substr(blank + 3));
  }
  std::string kept;
  for (const auto& key : order) {
    core::NodeAddress address;
    core::parse_address(key.first, address);
    const FlowNames names = names_for(ctx, address, key.second);
    const std::vector<std::string>& lines = nodes[key];
    bool sent = false;
    // One try without waiting. A node that is still busy is no failure: its lines are simply kept.
    if (make_directories(ctx, names) && take_node(names, 0) == Take::kTaken) {
      sent = append_new_lines(ctx, names, lines, true);
      host::remove_file(names.busy);
    }
    if (!sent) {
      for (const std::string& line : lines)
        kept += key.first + " " + key.second + " " + line + "\n";
    }
  }
  // Rows are gathered by node and flavour, so the text can differ even when nothing was sent; it
  // is then written back in the grouped order.
  if (kept == bytes) return true;
  // With nothing left the file is removed, and the next call returns at its first check.
  const bool written =
      kept.empty() ? host::remove_file(path) : host::write_file_atomic(path, kept, false);
  if (!written) {
    core::report_path_error(ctx, core::kCannotWrite, path);
    return false;
  }
  return true;
}

namespace {

void add_waiting_lines(const std::string& bytes, std::vector<std::string>& out) {
  for (std::string line : split_lines(bytes)) {
    if (line.empty() || line[0] == '~') continue;
    // One leading mark is removed, so "^C:\out\a.tic" is reported as "C:\out\a.tic". Lines
    // beginning with '~' are left out altogether.
    if (std::string_view("^#-!@").find(line[0]) != std::string_view::npos) line.erase(0, 1);
    if (!line.empty()) out.push_back(std::move(line));
  }
}

bool is_flow_name(std::string_view name) {
  // Accepts a name with something before the dot and any character as flavour: "00f00005.flo" and
  // "00f00005.hlo" match, "00f00005.bsy" does not.
  return name.size() > 4 && name[name.size() - 4] == '.' &&
         text::equal_nocase(name.substr(name.size() - 2), "lo");
}

// The flow files of one outbound directory and of its point directories.
void add_directory(const std::string& dir, std::vector<std::string>& out) {
  std::vector<host::DirEntry> entries;
  // A directory or flow file that cannot be read is passed over without a report, so the result
  // may be incomplete.
  if (!host::list_directory(dir, entries, host::Listing::kNamesAndKinds)) return;
  for (const host::DirEntry& e : entries) {
    if (e.attributes & host::kAttrDirectory) {
      if (e.name.size() > 4 && text::equal_nocase(e.name.substr(e.name.size() - 4), ".pnt")) {
        add_directory(dir + e.name + "\\", out);
      }
    } else if (is_flow_name(e.name)) {
      std::string bytes;
      if (host::read_file(dir + e.name, bytes)) add_waiting_lines(bytes, out);
    }
  }
}

}  // namespace

std::vector<std::string> flow_files_waiting(core::Context& ctx) {
  std::vector<std::string> out;
  if (!flow_files_used(ctx)) return out;
  std::string outbound(core::field_text(ctx.config_ext.bso_outbound));
  if (outbound.back() != '\\') outbound += '\\';
  add_directory(outbound, out);
  // The outbounds of other zones beside it: "<name>.zzz".
  const std::string base = outbound.substr(0, outbound.size() - 1);
  const std::size_t cut = base.find_last_of('\\');
  const std::string parent = cut == std::string::npos ? "" : base.substr(0, cut + 1);
  // For "C:\out\" this is "out.", and a directory beside it matches when exactly three characters
  // follow, as in "out.003". The own outbound is shorter and so is not collected twice.
  const std::string stem = base.substr(cut == std::string::npos ? 0 : cut + 1) + ".";
  std::vector<host::DirEntry> entries;
  if (!parent.empty() && host::list_directory(parent, entries, host::Listing::kNamesAndKinds)) {
    for (const host::DirEntry& e : entries) {
      if ((e.attributes & host::kAttrDirectory) && e.name.size() == stem.size() + 3 &&
          text::equal_nocase(e.name.substr(0, stem.size()), stem)) {
        add_directory(parent + e.name + "\\", out);
      }
    }
  }
  std::string kept;
  // Pending lines still name files that have to be sent. The address and flavour are cut off, and
  // the rest goes through the same filter as the lines of the flow files.
  if (host::read_file(pending_path(ctx), kept)) {
    std::string lines;
    for (const std::string& row : split_lines(kept)) {
      const std::size_t blank = row.find(' ');
      if (blank != std::string::npos && row.size() > blank + 3)
        lines += row.substr(blank + 3) + "\n";
    }
    add_waiting_lines(lines, out);
  }
  return out;
}

// After this the next announcement to such a node waits for its flag again.
void forget_busy_nodes() { busy_nodes.clear(); }

void set_busy_wait_milliseconds(int milliseconds) { busy_wait_ms = milliseconds; }

}  // namespace toss
