/*
 * Builds the outgoing TIC for one recipient and writes it to a new file. The text is put together
 * by walking the keyword numbers from 0 up, so the order of the output is that of the keyword
 * table and not of the incoming TIC. For each keyword, lines are made anew from the record, area,
 * recipient, configuration or clock, or copied from the incoming text, or left out; incoming lines
 * without a known keyword follow at the end. The file is written only when the whole text exists,
 * and is removed again if writing fails.
 */
#include "tambrl/toss/tic_writer.h"

#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/fields.h"
#include "platform/clock.h"
#include "platform/fs.h"
#include "platform/text.h"
#include "tambrl/toss/tic_reader.h"

namespace toss {

namespace {

const char* const kDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The index is brought into 0 to 6 even for a value outside that range: -1 becomes (-1 + 7) % 7 =
// 6, "Sat", so the table is never read out of bounds.
const char* day_name(const std::tm& t) { return kDayNames[(t.tm_wday % 7 + 7) % 7]; }
const char* month_name(const std::tm& t) { return kMonthNames[(t.tm_mon % 12 + 12) % 12]; }

// What we add behind the version text of our Created line.
const char* const kCreatedNotice = " (Linux port)";

// The lines are views into the text, not copies, so the text must outlive the vector.
std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  const std::size_t end = tic_text_end(text);
  for (std::size_t pos = 0; pos < end; pos = tic_next_line(text, pos)) {
    lines.push_back(text.substr(pos, tic_line_end(text, pos) - pos));
  }
  return lines;
}

// An incoming line passed on: the keyword as the table spells it, one blank, and the line from
// the second character behind the keyword on.
std::string copied_line(int keyword, std::string_view line) {
  // The cap matters for a line that is only the keyword: substr throws when its start lies beyond
  // the line's size.
  const std::size_t skip = std::min(std::strlen(tic_keyword_table[keyword]) + 1, line.size());
  return std::string(tic_keyword_table[keyword]) + " " + std::string(line.substr(skip)) + "\n";
}

void copy_lines(std::string& out, const std::vector<std::string_view>& lines, int keyword,
                bool first_only) {
  for (std::string_view line : lines) {
    if (!tic_line_belongs(line, keyword)) continue;
    out += copied_line(keyword, line);
    if (first_only) return;
  }
}

bool belongs_to_any(std::string_view line) {
  for (int k = 0; k < kTicKeywordCount; ++k) {
    if (tic_line_belongs(line, k)) return true;
  }
  return false;
}

}  // namespace

// The day is padded with a blank, in english_path_time with a zero: in UTC, 1000000000 gives "Sun
// Sep  9 01:46:40 2001" here and "Sun Sep 09 01:46:40 2001 UTC" there.
std::string english_date_text(int64_t seconds) {
  const std::tm t = host::local_time(seconds);
  return text::sformat("%s %s%3d %02d:%02d:%02d %d", day_name(t), month_name(t), t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

std::string english_path_time(int64_t seconds) {
  const std::tm t = host::local_time(seconds);
  std::string zone = host::zone_name(t.tm_isdst > 0);
  if (zone.empty()) zone = "UTC";
  return text::sformat("%s %s %02d %02d:%02d:%02d %d %s", day_name(t), month_name(t), t.tm_mday,
                       t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900, zone.c_str());
}

std::string make_tic_text(core::Context& ctx, const TicRecord& record, const core::AreaRecord& area,
                          const core::UserRecord& recipient, TransferMode mode,
                          SeenbyBuffer* seenbys, int64_t now) {
  const std::vector<std::string_view> lines = split_lines(record.text);
  const auto own = ctx.config.own_addresses();
  const core::NodeAddress own_address = area_own_address(ctx.config, area);
  std::string out;

  for (int keyword = 0; keyword < kTicKeywordCount; ++keyword) {
    switch (keyword) {
      case kKwCreated:  // an incoming Created line is never passed on
        out += text::sformat("Created by Tambrelux-286/%s V0.76.ß"_cp, "DOS");
        out += kCreatedNotice;
        out += '\n';
        break;
      case kKwArea:
        out += text::sformat("Area %s\n", record.area);
        break;
      case kKwAreadesc:
        // A description in our area record replaces the incoming one; without it the first
        // incoming line is passed on.
        if (!core::field_text(area.area_description).empty()) {
          out += text::sformat("Areadesc %s\n",
                               std::string(core::field_text(area.area_description)).c_str());
        } else {
          copy_lines(out, lines, keyword, true);
        }
        break;
      case kKwOrigin:
      case kKwMagic:
      case kKwAuthor:
      case kKwRelease:
        copy_lines(out, lines, keyword, true);
        break;
      case kKwFrom:
        out += text::sformat("From %s\n", core::format_address(own_address).c_str());
        break;
      case kKwTo:
        out +=
            text::sformat("To %s, %s\n", std::string(core::field_text(recipient.user_name)).c_str(),
                          core::format_address(recipient.address()).c_str());
        break;
      case kKwBy:
        // The sender of the incoming TIC becomes By, while From names our own address. Zone 0
        // marks an address that is not set.
        if (record.from.zone != 0)
          out += text::sformat("By %s\n", core::format_address(record.from).c_str());
        break;
      case kKwDest:
        // A destination that is one of our own addresses has been reached, so the line ends here;
        // any other travels on.
        if (record.dest.zone != 0 && !core::address_in_list(record.dest, own)) {
          out += text::sformat("Dest %s\n", core::format_address(record.dest).c_str());
        }
        break;
      case kKwRtRcpt:
        if (record.rtrcpt.zone != 0) {
          out += text::sformat("RtRcpt %s\n", core::format_address(record.rtrcpt).c_str());
        }
        break;
      case kKwRoute:
      case kKwLog:
      case kKwReplaces:
      case kKwDesc:
      case kKwLDesc:
      case kKwApp:
        copy_lines(out, lines, keyword, false);
        break;
      case kKwFile:
        out += text::sformat("File %s\n", record.file);
        break;
      case kKwSize:
        // A size from 2 GiB on is written as the unsigned number it is.
        if (record.size != 0)
          out += text::sformat("Size %lu\n",
                               static_cast<unsigned long>(static_cast<uint32_t>(record.size)));
        break;
      case kKwDate:
        if (record.date != 0) {
          out += text::sformat("Date %li %s\n", static_cast<long>(record.date),
                               english_date_text(record.date).c_str());
        }
        break;
      case kKwCrc:
        // At most eight hexadecimal digits come out, so parse_tic_number never takes the value for
        // a decimal one, which needs more than 8. A CRC of 0 counts as none and gives no line.
        if (record.crc != 0)
          out += text::sformat("CRC %lX\n", static_cast<unsigned long>(record.crc));
        break;
      case kKwPath: {
        // Earlier Path lines are copied first and ours goes below them, which keeps the lines in
        // the order of the route.
        copy_lines(out, lines, keyword, false);
        const core::DomainAddress path_address =
            core::address_domain(own_address, ctx.config.domains);
        out += text::sformat("Path %s %li %s (TB%s V0.76.ß)\n"_cp,
                             core::format_address_domain(path_address).c_str(),
                             static_cast<long>(now), english_path_time(now).c_str(), "DOS");
        break;
      }
      case kKwSeenBy:
        if (mode != RESCAN) write_seenbys(ctx, out, record, area, recipient, seenbys);
        break;
      case kKwPw:
        out += text::sformat("Pw %s\n",
                             std::string(core::field_text(recipient.user_password)).c_str());
        break;
      default:
        break;
    }
  }

  // Takes only lines that belong to no keyword. A known line that the switch replaced or left out,
  // such as the incoming Pw or, in mode RESCAN, the SeenBy lines, must not slip back in here.
  for (std::string_view line : lines) {
    if (!belongs_to_any(line)) out.append(line).append("\n");
  }
  return out;
}

int write_tic(core::Context& ctx, std::string_view path, const TicRecord& record,
              const core::AreaRecord& area, const core::UserRecord& recipient, TransferMode mode,
              SeenbyBuffer* seenbys, int64_t now) {
  host::File f;
  // next_tic_path has chosen a free name; one that has appeared since is not overwritten.
  if (!f.create_exclusive(path)) {
    core::report_path_error(ctx, core::kCannotOpen, path);
    return 1;
  }
  // The text is built only once the file has been created, so write_seenbys does not run for a
  // name that was already taken.
  const std::string text =
      host::to_dos_text(make_tic_text(ctx, record, area, recipient, mode, seenbys, now));
  // The result of close counts as well, because buffered data may fail to reach the disk only at
  // that point.
  if (!f.write(text) || !f.close()) {
    // A half-written TIC must not reach the mailer.
    core::report_path_error(ctx, core::kCannotWrite, path);
    f.close();
    host::remove_file(path);
    return 1;
  }
  return 0;
}

int write_tic(core::Context& ctx, std::string_view path, const TicRecord& record,
              const core::AreaRecord& area, const core::UserRecord& recipient, TransferMode mode,
              SeenbyBuffer* seenbys) {
  return write_tic(ctx, path, record, area, recipient, mode, seenbys, host::now());
}

}  // namespace toss
