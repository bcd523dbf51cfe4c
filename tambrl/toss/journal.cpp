/*
 * Keeps a text log of the steps of a toss, so that a run after a killed one knows what was placed,
 * repacked, hatched and sent. Each step is one line, a letter and tab-separated fields; append
 * writes and flushes it and then has take enter it in the maps. open replays the log through the
 * same take and removes half-written files, so memory and disk follow one set of rules. close
 * writes the log anew with the entries whose files still exist, or deletes it when none are left.
 */
#include "tambrl/toss/journal.h"

#include <cstdlib>

#include "core/errors.h"
#include "core/file_util.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace toss {

namespace {

constexpr std::string_view kJournalName = "toss.jnl";
// The temporary name write_file_atomic gives a list while it writes it: "." + name + "." + 6.
constexpr std::string_view kListTempPrefix = ".files.bbs.";

// Empty fields are kept, so "a", tab, tab, "b" gives three fields and an empty line gives one; the
// field counts checked in take rely on this. The views point into the line and must not outlive
// it.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    std::size_t tab = line.find('\t', pos);
    out.push_back(
        line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  return out;
}

// The counter in a temporary TIC name "...\tb<6 hex>.tic<part suffix>", or -1.
long tic_counter_of(std::string_view path) {
  std::size_t cut = path.rfind('\\');
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  const std::string expected_tail = ".tic" + std::string(core::kPartSuffix);
  // Eight characters are "tb" and the six hex digits; what follows must be the exact tail.
  // "tb00001f" with that tail gives 31.
  if (name.size() != 8 + expected_tail.size() || name.substr(0, 2) != "tb" ||
      name.substr(8) != expected_tail) {
    return -1;
  }
  char* end = nullptr;
  const std::string digits(name.substr(2, 6));
  long n = std::strtol(digits.c_str(), &end, 16);
  return end && *end == '\0' ? n : -1;
}

// A TIC text as one field of a line: backslash, tab, carriage return and line feed escaped.
std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      // Without this a text holding a backslash followed by the letter t would come back as a tab.
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string unescape_text(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    char c = field[i];
    if (c == '\\' && i + 1 < field.size()) {
      char n = field[++i];
      // A character other than t, r or n stands for itself, which also turns the doubled backslash
      // back into one. A single backslash at the very end is kept as it is.
      c = n == 't' ? '\t' : n == 'r' ? '\r' : n == 'n' ? '\n' : n;
    }
    out += c;
  }
  return out;
}

// The text is the one field that is escaped; path and area are written as they are and must hold
// no tab or line feed, or take would see a wrong number of fields.
std::string hatch_line(const std::string& path, const Journal::Hatched& h) {
  return "H\t" + path + "\t" + std::to_string(h.mode) + "\t" + h.area + "\t" + escape_text(h.text);
}

void remove_if_there(const std::string& path) {
  if (host::exists(path)) host::remove_file(path);
}

}  // namespace

// Applies one line, from the file or just appended, to the maps. Lines with an unknown letter, a
// wrong number of fields or an empty key field are passed over silently. The fields are views, so
// what is kept gets copied.
void Journal::take(std::string_view line) {
  if (line.size() < 3 || line[1] != '\t') return;
  const std::vector<std::string_view> f = fields(line.substr(2));
  switch (line[0]) {
    case 'P':
      if (f.size() == 3 && !f[0].empty() && !f[1].empty() && !f[2].empty()) {
        // A second P line for the same TIC replaces file and directory but keeps the addresses
        // already served, unlike a new H line.
        Placed& p = placed_[std::string(f[0])];
        p.file = f[1];
        p.directory = f[2];
      }
      break;
    case 'R':
      if (f.size() == 2 && !f[0].empty() && !f[1].empty()) repacked_[std::string(f[0])] = f[1];
      break;
    case 'H':
      if (f.size() == 4 && !f[0].empty() && !f[2].empty()) {
        Hatched& h = hatched_[std::string(f[0])];
        h = Hatched{};  // a file hatched again starts afresh
        h.mode = std::atoi(std::string(f[1]).c_str());
        h.area = f[2];
        h.text = unescape_text(f[3]);
      }
      break;
    // The path may be that of a TIC or of a hatched file, so both maps are tried. Without an
    // earlier P or H line for it the address is dropped, which is why close writes S lines after
    // their owner's line.
    case 'S':
      if (f.size() == 2) {
        if (auto it = placed_.find(f[0]); it != placed_.end())
          it->second.served.insert(std::string(f[1]));
        if (auto it = hatched_.find(f[0]); it != hatched_.end())
          it->second.served.insert(std::string(f[1]));
      }
      break;
    case 'X':
      if (f.size() == 1) {
        if (auto it = placed_.find(f[0]); it != placed_.end()) placed_.erase(it);
        if (auto it = repacked_.find(f[0]); it != repacked_.end()) repacked_.erase(it);
        if (auto it = hatched_.find(f[0]); it != hatched_.end()) hatched_.erase(it);
      }
      break;
    case 'T':
      if (f.size() == 1 && !f[0].empty()) {
        temporaries_.emplace_back(f[0]);
        // The last such line decides, not the highest number. The counter stays when the list of
        // temporaries is cleared.
        if (long n = tic_counter_of(f[0]); n >= 0) last_tic_counter_ = n;
      }
      break;
    case 'A':
      if (f.size() == 2 && !f[0].empty()) {
        bundles_[std::string(f[0])] =
            static_cast<uint32_t>(std::strtoul(std::string(f[1]).c_str(), nullptr, 16));
      }
      break;
    case 'a':
      if (f.size() == 1) bundles_.erase(std::string(f[0]));
      break;
    default:
      break;
  }
}

void Journal::open(core::Context& ctx) {
  if (open_) return;
  // Set before the file is read, so a journal that cannot be read is reported once, and the run
  // goes on with empty maps.
  open_ = true;
  path_ = ctx.work_path + std::string(kJournalName);
  std::string bytes;
  if (!host::exists(path_)) return;
  if (!host::read_file(path_, bytes)) {
    core::report_path_error(ctx, core::kCannotOpen, path_);
    return;
  }
  // An unfinished last line is ignored, and the next step starts on a line of its own.
  broken_line_ = !bytes.empty() && bytes.back() != '\n';
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) break;
    take(std::string_view(bytes).substr(pos, end - pos));
    pos = end + 1;
  }
  // What a killed run was writing is gone: either it took its name or it was never complete.
  for (const std::string& t : temporaries_) remove_if_there(t);
  temporaries_.clear();
  for (const auto& [bundle, key] : bundles_) remove_if_there(core::part_name(bundle));
  // A set, so that a directory which received files from several TICs is listed once.
  std::set<std::string> directories;
  for (const auto& [tic, p] : placed_) {
    remove_if_there(core::part_name(p.directory + p.file));
    directories.insert(p.directory);
  }
  for (const std::string& dir : directories) {
    std::vector<host::DirEntry> entries;
    if (!host::list_directory(dir, entries, host::Listing::kNamesAndKinds)) continue;
    for (const host::DirEntry& e : entries) {
      // The prefix has 11 characters, so a leftover name has exactly 17; the length test spares
      // longer and shorter names that begin alike.
      if (e.name.size() == kListTempPrefix.size() + 6 &&
          text::to_lower(e.name).starts_with(kListTempPrefix)) {
        host::remove_file(dir + e.name);
      }
    }
  }
}

// Entries whose TIC, hatched file or bundle no longer exists are left out, and T lines are not
// carried over. The lines must have the form that take reads, since the next open replays them.
void Journal::close(core::Context& ctx) {
  if (!open_) return;
  open_ = false;
  std::string bytes;
  for (const auto& [tic, file] : repacked_) {
    if (host::exists(tic)) bytes += "R\t" + tic + "\t" + file + "\n";
  }
  for (const auto& [path, h] : hatched_) {
    if (!host::exists(path)) continue;  // a file that is gone is sent by nobody
    bytes += hatch_line(path, h) + "\n";
    for (const std::string& a : h.served) bytes += "S\t" + path + "\t" + a + "\n";
  }
  for (const auto& [tic, p] : placed_) {
    if (!host::exists(tic)) continue;
    bytes += "P\t" + tic + "\t" + p.file + "\t" + p.directory + "\n";
    for (const std::string& a : p.served) bytes += "S\t" + tic + "\t" + a + "\n";
  }
  for (const auto& [bundle, key] : bundles_) {
    if (!host::exists(bundle)) continue;
    bytes += "A\t" + bundle + "\t" + text::sformat("%08lx", static_cast<unsigned long>(key)) + "\n";
  }
  // The append handle must be closed before the file is replaced or deleted below; Windows can
  // refuse both while it is open.
  file_.close();
  placed_.clear();
  repacked_.clear();
  hatched_.clear();
  bundles_.clear();
  temporaries_.clear();
  broken_line_ = false;
  if (bytes.empty()) {
    if (host::exists(path_) && !host::remove_file(path_))
      core::report_path_error(ctx, core::kCannotDelete, path_);
    return;
  }
  if (!host::write_file_atomic(path_, bytes, false))
    core::report_path_error(ctx, core::kCannotWrite, path_);
}

const Journal::Placed* Journal::placed(std::string_view tic_path) const {
  auto it = placed_.find(tic_path);
  return it == placed_.end() ? nullptr : &it->second;
}

const std::string* Journal::repacked(std::string_view tic_path) const {
  auto it = repacked_.find(tic_path);
  return it == repacked_.end() ? nullptr : &it->second;
}

// Looks at the raw file without opening the journal, so nothing is replayed or cleaned up. An H
// line that a later X line cancels still counts until close rewrites the file. Line feeds in TIC
// texts are escaped, so the search hits line starts only.
bool Journal::holds_hatched(const core::Context& ctx) {
  const std::string path = ctx.work_path + std::string(kJournalName);
  std::string bytes;
  if (!host::exists(path) || !host::read_file(path, bytes)) return false;
  return bytes.starts_with("H\t") || bytes.find("\nH\t") != std::string::npos;
}

bool Journal::append(core::Context& ctx, const std::string& line) {
  open(ctx);  // a step outside open_toss and close_toss (the next run tidies up after it)
  std::string bytes = broken_line_ ? "\n" + line + "\n" : line + "\n";
  // Opened at the first step, so a run without steps creates no file. Append mode keeps the lines
  // that open replayed.
  if (!file_.is_open()) file_.open(path_, "ab");
  // Flushed at once, so that the line is out of the process's buffer before the caller goes on
  // with the step, and a kill after that does not lose it.
  bool ok = file_.is_open() && file_.write(bytes) && file_.flush();
  if (!ok) {
    file_.close();  // what stays in its buffer is not written later
    // Part of the line may have reached the file, so the next one must start with a line feed.
    broken_line_ = true;
    ctx.run_failed = true;
    if (!reported_) {
      reported_ = true;
      core::report_path_error(ctx, core::kCannotWrite, path_);
    }
    return false;
  }
  broken_line_ = false;
  // Done after the write has succeeded, so the maps never hold a step that the file lacks.
  take(line);
  return true;
}

// To be called before the file is written under its part name: after a kill, open finds that
// leftover through the P line.
bool Journal::placing(core::Context& ctx, std::string_view tic_path, std::string_view file,
                      std::string_view directory) {
  return append(ctx, "P\t" + std::string(tic_path) + "\t" + std::string(file) + "\t" +
                         std::string(directory));
}

bool Journal::repacking(core::Context& ctx, std::string_view tic_path, std::string_view new_file) {
  return append(ctx, "R\t" + std::string(tic_path) + "\t" + std::string(new_file));
}

bool Journal::hatching(core::Context& ctx, std::string_view file_path, int mode,
                       std::string_view area, std::string_view text) {
  Hatched h;
  h.mode = mode;
  h.area = area;
  h.text = text;
  return append(ctx, hatch_line(std::string(file_path), h));
}

bool Journal::served(core::Context& ctx, std::string_view tic_path, std::string_view address) {
  return append(ctx, "S\t" + std::string(tic_path) + "\t" + std::string(address));
}

// Drops the path from the placed, repacked and hatched maps alike, together with its served
// addresses, so close writes nothing more about it.
bool Journal::done(core::Context& ctx, std::string_view tic_path) {
  return append(ctx, "X\t" + std::string(tic_path));
}

bool Journal::temporary(core::Context& ctx, std::string_view path) {
  return append(ctx, "T\t" + std::string(path));
}

bool Journal::bundle_packing(core::Context& ctx, std::string_view bundle, uint32_t key) {
  return append(ctx, "A\t" + std::string(bundle) + "\t" +
                         text::sformat("%08lx", static_cast<unsigned long>(key)));
}

// Cancels the bundle_packing line; from then on open no longer removes the part file belonging to
// this bundle, and close does not keep its key.
bool Journal::bundle_announced(core::Context& ctx, std::string_view bundle) {
  return append(ctx, "a\t" + std::string(bundle));
}

}  // namespace toss
