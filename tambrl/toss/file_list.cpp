/*
 * Writes entries into the files.bbs list of an area and reads descriptions back out of it. An
 * entry is built from the description lines of the TIC text; the list is then copied line by line
 * with the entry put in the place of an old one or where the area's mode says. The caller's done
 * flag tells whether the entry is already placed, and it carries over from one call to the next.
 * Reading goes the other way and turns a list entry with its continuation lines into TIC lines.
 */
#include "tambrl/toss/file_list.h"

#include <vector>

#include "core/errors.h"
#include "core/names.h"
#include "core/record_files.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/text.h"

namespace toss {

namespace {

constexpr int kNoSuchFile = 1;  // the error number of a name that is not there

constexpr std::size_t kMaxTicText = 20000;

// A final line end yields no extra empty line, but empty lines between others are kept: "a\n\nb\n"
// gives "a", "" and "b". Writing each line back with "\n" thus restores the text.
std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

// The value of a TIC line "<keyword> <value>" (keyword case ignored), or nothing.
bool tic_value(std::string_view line, std::string_view keyword, std::string& value) {
  if (line.size() < keyword.size() || !text::equal_nocase(line.substr(0, keyword.size()), keyword))
    return false;
  std::string_view rest = line.substr(keyword.size());
  // The keyword must be a whole word, so "Description x" is no "Desc" line.
  if (!rest.empty() && rest[0] != ' ' && rest[0] != '\t') return false;
  // Only one separator is removed; further blanks belong to the value, which keeps an indented
  // description intact.
  if (!rest.empty()) rest.remove_prefix(1);
  value = std::string(rest);
  return true;
}

// The file name of an entry line (its first word), or empty when the line is no entry line.
std::string entry_name(std::string_view line) {
  if (line.empty() || line[0] == '-' ||
      !core::is_filename_char(static_cast<unsigned char>(line[0]))) {
    return std::string();
  }
  std::size_t end = line.find_first_of(" \t");
  std::string_view word = line.substr(0, end);
  // Cut at 14, not at 12, so that an overlong word stays too long for same_name and cannot match a
  // shorter file name by its beginning.
  if (word.size() > 14) word = word.substr(0, 14);
  return std::string(word);
}

bool is_continuation(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '>' || line[0] == '|' || line[0] == '+');
}

bool same_name(std::string_view entry, std::string_view name) {
  return entry.size() <= 12 && text::equal_nocase(entry, name);
}

}  // namespace

std::string area_file_directory(const core::Context& ctx, const core::AreaRecord& area) {
  if (area.area_flags & core::kAreaPassthru)
    return std::string(core::field_text(ctx.config.passthru_path));
  return std::string(core::field_text(area.area_path));
}

std::string list_entry(const core::Context& ctx, const TicRecord& record) {
  const core::SystemConfig& c = ctx.config;
  std::string entry =
      text::sformat("%-12s ", text::to_upper(core::field_text(record.file)).c_str());
  // With length 3, filler '0' and the brackets "[]" this adds "[000] "; with a blank as filler it
  // is "[  0] ". Length 0 or an empty first bracket turns the counter off.
  if (c.counter_length != 0 && c.counter_brackets[0] != '\0') {
    entry += c.counter_brackets[0];
    if (c.counter_length > 1) entry.append(c.counter_length - 1, c.counter_filler);
    entry += '0';
    entry += c.counter_brackets[1];
    entry += ' ';
  }
  std::vector<std::string> ldesc, desc;
  for (const std::string& line : split_lines(record.text)) {
    std::string value;
    if (tic_value(line, "LDesc", value)) {
      ldesc.push_back(value);
    } else if (tic_value(line, "Desc", value)) {
      desc.push_back(value);
    }
  }
  // LDesc lines replace the Desc lines and are not added to them. The first value stands on the
  // line of the file name, the others each on a line of their own behind the continuation mark.
  const std::vector<std::string>& values = ldesc.empty() ? desc : ldesc;
  if (values.empty()) {
    entry += core::field_text(c.missing_description);
    entry += '\n';
    return entry;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) entry += c.continuation_mark;
    entry += values[i];
    entry += '\n';
  }
  return entry;
}

int update_file_list(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                     std::string_view name, int mode, bool& done, bool remove_old,
                     bool* was_missing) {
  if (mode == NEWFILEHATCH || mode == RESCAN) return 0;
  std::string path = area_file_directory(ctx, area) + "files.bbs";
  std::string entry = list_entry(ctx, record);

  std::string raw;
  if (!host::read_file(path, raw)) {
    // Only a missing file may lead to a new list. After another read error the list may well
    // exist, and writing one entry would destroy it.
    if (host::error_number() != kNoSuchFile) {
      core::report_path_error(ctx, core::kCannotOpen, path);
      return 1;
    }
    // A new list holds just the new entry; creating it does not count the entry as placed.
    if (was_missing) *was_missing = true;
    if (!host::write_file_atomic(path, host::to_dos_text(entry), false)) {
      core::report_path_error(ctx, core::kCannotOpen, path);
      return 1;
    }
    return 0;
  }
  const std::string old_text = host::from_dos_text(raw);
  // No old entry to look for and the new one already placed: the list stays as it is. This comes
  // after the check for a missing list, which is created even then.
  if (name.empty() && done) return 0;

  // The copy of the list, with the old entry replaced or left out.
  std::vector<std::string> lines = split_lines(old_text);
  std::string copy;
  bool replace = (area.file_list_mode & core::kListReplaceDescription) != 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string entry_word = name.empty() ? std::string() : entry_name(lines[i]);
    if (!entry_word.empty() && same_name(entry_word, name)) {
      // Only the first matching line gets the new entry, since done is set with it. Without
      // remove_old the old line is still copied, right behind the new entry.
      if (replace && !done) {
        copy += entry;
        done = true;
      }
      if (remove_old) {
        while (i + 1 < lines.size() && is_continuation(lines[i + 1])) ++i;
        continue;
      }
    }
    copy += lines[i];
    copy += '\n';
  }

  std::string result;
  if (done) {
    // With done set, by the caller or by the loop above, the copy is already final. A caller can
    // so use a call just to take out an old entry.
    result = copy;
  } else {
    done = true;
    // The top bit is masked off before the position is compared; a value that is neither of the
    // two cases puts the entry at the end.
    switch (area.file_list_mode & 0x7FFF) {
      case core::kListSorted: {
        std::string file(core::field_text(record.file));
        bool placed = false;
        for (const std::string& line : split_lines(copy)) {
          std::string word = entry_name(line);
          // The entry goes before the first name that sorts after it: C.ZIP lands before D.ZIP in
          // a list of A.ZIP, B.ZIP and D.ZIP. Lines without an entry name are copied and never
          // decide the place.
          if (!placed && !word.empty() && core::compare_nocase(word, file) > 0) {
            result += entry;
            placed = true;
          }
          result += line;
          result += '\n';
        }
        // No name sorts after the new one, or the list is empty.
        if (!placed) result += entry;
        break;
      }
      case core::kListAtStart:
        result = entry + copy;
        break;
      default:
        result = copy + entry;
        break;
    }
  }
  const std::string bytes = host::to_dos_text(result);
  // A new entry at the end of an unchanged list is appended: the same bytes as replacing the
  // list whole, without rewriting every entry before it for each new file.
  if (bytes.size() > raw.size() && bytes.compare(0, raw.size(), raw) == 0) {
    // If 1000 bytes were read and the result has 1060 beginning with the same 1000, only the last
    // 60 are written. The size read goes along so that a list changed since then is noticed and
    // not appended to.
    switch (host::append_to_file(path, std::string_view(bytes).substr(raw.size()), raw.size())) {
      case host::kAppended:
        return 0;
      case host::kChanged:
        break;  // somebody else changed the list meanwhile: replace it whole
      case host::kAppendFailed:
        core::report_path_error(ctx, core::kCannotOpen, path);
        return 1;
    }
  }
  if (!host::write_file_atomic(path, bytes, false)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return 1;
  }
  return 0;
}

void read_list_description(core::Context& ctx, TicRecord& record, const core::AreaRecord& area) {
  console::out("Getting file description from FILES.BBS\n");
  std::string path = area_file_directory(ctx, area) + "files.bbs";
  std::string content;
  if (!host::read_text_file(path, content)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return;
  }
  const core::SystemConfig& c = ctx.config;
  std::vector<std::string> lines = split_lines(content);
  for (std::string& line : lines) {
    if (line.size() > 500) line.resize(500);
  }
  auto append = [&record](const std::string& line) {
    // A line that would pass the limit is left out whole, never cut; a shorter one after it can
    // still fit.
    if (record.text.size() + line.size() + 10 > kMaxTicText) return false;
    record.text += line;
    return true;
  };
  std::string_view file = core::field_text(record.file);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == ' ' || line[0] == '-') continue;
    std::size_t blank = line.find(' ');
    // The name ends at the first blank. When there is none the whole line is the name and the
    // description stays empty.
    if (!text::equal_nocase(line.substr(0, blank), file)) continue;

    std::string description =
        blank == std::string::npos ? std::string() : core::trim(line.substr(blank + 1));
    char open = c.counter_brackets[0];
    // Strips the download counter: from "[012] Text" the loop passes the digits and fillers, then
    // the closing bracket, and "Text" remains.
    if (open != '\0' && !description.empty() && description[0] == open) {
      std::size_t k = 1;
      while (k < description.size() && ((description[k] >= '0' && description[k] <= '9') ||
                                        description[k] == c.counter_filler)) {
        ++k;
      }
      if (k < description.size() && description[k] == c.counter_brackets[1]) ++k;
      description = core::trim(description.substr(k));
    }
    append("Desc " + description + "\n");
    // Whether continuation lines follow is not known yet, so the first LDesc line is written in
    // advance and cut off again at this length if none come.
    std::size_t ldesc_at = record.text.size();
    bool first_ldesc = append("LDesc " + description + "\n");
    bool continued = false;
    char mark = c.continuation_mark;
    for (std::size_t j = i + 1; j < lines.size(); ++j) {
      const std::string& next = lines[j];
      if (next.empty()) break;
      char first = next[0];
      bool own_mark = first == mark;
      if (!(first == ' ' || first == '>' || first == '|' || first == '+' || own_mark)) break;
      // The marks '>', '|' and '+' are dropped from the value, but another configured mark stays
      // in it: with '*' the line "* more" becomes "LDesc * more", while "| more" becomes "LDesc
      // more".
      bool keep_mark = own_mark && mark != '>' && mark != '|' && mark != '+';
      std::string value =
          core::trim(keep_mark ? std::string_view(next) : std::string_view(next).substr(1));
      append("LDesc " + value + "\n");
      continued = true;
    }
    // A one-line description is a Desc line only.
    if (!continued && first_ldesc) record.text.resize(ldesc_at);
    // Only the first entry of that name is used.
    return;
  }
}

}  // namespace toss
