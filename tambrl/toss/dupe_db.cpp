/*
 * Stores duplicate records in fixed-size slots and answers lookups from a sorted key list in
 * memory. Opening checks the header's count against the file size and fixes how many records
 * lookups search. The first lookup sorts those records, rewrites the file if their order changed,
 * and builds the keys. A record added later is written behind them and is not found until the
 * database is opened again. Trimming works on the closed file and replaces it with one holding the
 * newest records.
 */
#include "tambrl/toss/dupe_db.h"

#include <algorithm>
#include <cstring>

#include "core/codec.h"
#include "core/errors.h"
#include "core/file_util.h"
#include "core/record_files.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/error.h"
#include "platform/text.h"

namespace toss {

namespace {

// The signature takes 20 bytes, the level 2 and the count 4; the rest of the header slot is zero.
constexpr std::size_t kHeaderBytes = 26;

std::string database_path(const core::Context& ctx) {
  std::string path = "dupefile.dat";
  core::make_absolute(ctx, path);
  return path;
}

// Fills a whole slot although the header is shorter, so that record 1 begins at byte 58.
std::string header_slot(int32_t count) {
  DupeSlot slot{};
  core::codec::Encoder e(slot.data());
  char signature[20] = {};
  core::set_field(signature, core::kVersionText);
  e.text(0, signature);
  e.number(20, int16_t{0});
  e.number(22, count);
  return std::string(reinterpret_cast<const char*>(slot.data()), slot.size());
}

// The order of lookups: file name byte by byte, then group.
bool name_group_less(const DupeRecord& a, const DupeRecord& b) {
  // Compares as unsigned bytes and stops at the terminating zero. The lookup in is_dupe must use
  // the same order, because the keys are stored in it.
  int c = std::strncmp(a.file_name, b.file_name, sizeof a.file_name);
  if (c != 0) return c < 0;
  return a.group < b.group;
}

// Reads slots 1..count of an open database.
bool read_records(host::File& f, int32_t count, std::vector<DupeRecord>& out) {
  // The count must not be negative and must fit the file; open sees to both. A count of 3 reads
  // 174 bytes from offset 58.
  std::string bytes(static_cast<std::size_t>(count) * kDupeSlotSize, '\0');
  if (!f.seek(kDupeSlotSize) || !f.read(bytes.data(), bytes.size())) return false;
  out.resize(static_cast<std::size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    out[static_cast<std::size_t>(i)] =
        decode_dupe(reinterpret_cast<const unsigned char*>(bytes.data()) + i * kDupeSlotSize);
  }
  return true;
}

bool same_record(const DupeRecord& a, const DupeRecord& b) {
  return std::strncmp(a.file_name, b.file_name, sizeof a.file_name) == 0 && a.time == b.time &&
         a.flags == b.flags && a.group == b.group;
}

void append_slot(std::string& out, const DupeRecord& r) {
  DupeSlot slot;
  encode_dupe(r, slot);
  out.append(reinterpret_cast<const char*>(slot.data()), slot.size());
}

}  // namespace

void encode_dupe(const DupeRecord& r, DupeSlot& out) {
  // The fields leave gaps at bytes 17 to 18 and from 23 on; clearing the slot first keeps stray
  // memory out of the file.
  out.fill(0);
  core::codec::Encoder e(out.data());
  e.text(0, r.file_name);
  e.number(13, r.time);
  e.number(19, r.flags);
  e.number(21, r.group);
}

DupeRecord decode_dupe(const unsigned char* slot) {
  DupeRecord r;
  core::codec::Decoder d(slot);
  d.text(0, r.file_name);
  // A name that fills all 13 bytes in the file has no end of its own, so the last byte is forced
  // to zero.
  r.file_name[sizeof r.file_name - 1] = '\0';
  d.number(13, r.time);
  d.number(19, r.flags);
  d.number(21, r.group);
  return r;
}

int DupeDatabase::open(core::Context& ctx) {
  close();
  damaged_ = false;
  path_ = database_path(ctx);
  if (host::exists(path_)) {
    uint64_t size = 0;
    if (!file_.open(path_, "rb+")) return unreadable(ctx, core::kCannotOpen);
    if (!file_.size(size)) return unreadable(ctx, core::kCannotRead);
    unsigned char header[kHeaderBytes] = {};
    // A file shorter than the header is not read, and the zeroed buffer decodes as level 0 and
    // count 0. An empty file therefore passes as an empty database, while 1 to 25 bytes count as
    // damage.
    if (size >= kHeaderBytes && !file_.read(header, sizeof header))
      return unreadable(ctx, core::kCannotRead);
    core::codec::Decoder d(header);
    char signature[20];
    int16_t level = 0;
    int32_t count = 0;
    d.text(0, signature);
    signature[19] = '\0';
    d.number(20, level);
    d.number(22, count);
    // The count is checked against the slots the file holds before anything is read, allocated
    // or written. A whole slot beyond the count (a killed run wrote the record, not the header)
    // is no damage: the next record takes its place.
    const int64_t held = size >= kDupeSlotSize ? static_cast<int64_t>(size / kDupeSlotSize) - 1 : 0;
    if (size > 0 && size < kHeaderBytes) {
      damaged_ = true;
      core::report_error(
          ctx, core::kDamagedRecordFile, path_.c_str(),
          text::sformat("%lu Bytes (kein ganzer Kopf)", static_cast<unsigned long>(size)).c_str());
      count = 0;
    } else if (count < 0 || count > held) {
      damaged_ = true;
      core::report_error(ctx, core::kDamagedRecordFile, path_.c_str(),
                         text::sformat("den Zähler %li, die Datei enthält %li Records"_cp,
                                       static_cast<long>(count), static_cast<long>(held))
                             .c_str());
      // A file of 300 bytes has 5 whole slots, one of them the header, so a count of 10 is cut to
      // 4. Only the value in memory changes here; the file is not touched yet.
      count = static_cast<int32_t>(held);
    }
    console::out("\n");
    core::log_msg(ctx, 1, "Dupe files: %5li   Compatibility: %2i   Signature: %s\n",
                  static_cast<long>(count), level, signature);
    console::out("\n");
    if (level > 0) {
      file_.close();
      core::exit_program(ctx, 2,
                         "Falsches Kompatibilitätslevel - bitte lösche \"dupefile.dat\"."_cp);
    }
    count_ = count;
  } else {
    if (!file_.open(path_, "wb+")) return 1;
    count_ = 0;
    // If the header cannot be written the new file is removed again, so the next opening does not
    // meet a half-made database.
    if (!write_header()) {
      file_.close();
      host::remove_file(path_);
      return 1;
    }
  }
  // Fixed for as long as the database is open: add raises only count_, so this marks the end of
  // the part that is sorted and searched.
  search_count_ = count_;
  sorted_ = false;
  keys_.clear();
  return 0;
}

int DupeDatabase::unreadable(core::Context& ctx, const char* format) {
  core::report_path_error(ctx, format, path_);
  file_.close();
  ctx.run_failed = true;
  return 1;
}

// Reads the file again by its path, so it also works after close. The mark is cleared only once
// the copy exists; after a failure the next attempt to write tries again.
bool DupeDatabase::keep_damaged_copy(core::Context& ctx) {
  if (!damaged_) return true;
  std::string as_read;
  if (!host::read_file(path_, as_read)) {
    core::report_path_error(ctx, core::kCannotRead, path_);
    return false;
  }
  if (!core::keep_damaged_copy(ctx, path_, as_read)) return false;
  damaged_ = false;
  return true;
}

// Leaves the path, the count and the damage mark as they are; pack_dupes relies on the path and
// the mark after closing.
void DupeDatabase::close() {
  file_.close();
  keys_.clear();
}

bool DupeDatabase::write_header() {
  std::string header = header_slot(count_);
  return file_.write_at(0, header.data(), header.size());
}

// Sorts the records present at opening by (name, group) in memory and writes the database back
// whole under a new name before it replaces the old one, so a failure loses no record.
bool DupeDatabase::sort_records(core::Context& ctx) {
  std::vector<DupeRecord> records;
  // Reads the records added since opening too, because the file is written back whole. They stay
  // unsorted behind the first search_count_ records.
  if (!read_records(file_, count_, records)) return false;
  std::vector<DupeRecord> before(records.begin(), records.begin() + search_count_);
  std::stable_sort(records.begin(), records.begin() + search_count_, name_group_less);
  // The sort is stable, so a file already in order compares equal and is not written at all.
  bool in_order = std::equal(before.begin(), before.end(), records.begin(), same_record);
  if (!in_order) {
    if (!keep_damaged_copy(ctx)) return false;
    std::string whole = header_slot(count_);
    whole.reserve(whole.size() + records.size() * kDupeSlotSize);
    for (const DupeRecord& r : records) append_slot(whole, r);
    file_.close();
    bool written = host::write_file_atomic(path_, whole);
    // Opened again even when the write failed, because add still needs an open file. The old
    // handle could not be kept, as the path may now name a new file.
    if (!file_.open(path_, "rb+")) return false;
    if (!written) return false;
  }
  keys_.clear();
  keys_.reserve(static_cast<std::size_t>(search_count_));
  for (int32_t i = 0; i < search_count_; ++i) {
    const DupeRecord& r = records[static_cast<std::size_t>(i)];
    keys_.push_back(Key{std::string(core::field_text(r.file_name)), r.group});
  }
  return true;
}

bool DupeDatabase::is_dupe(core::Context& ctx, const core::AreaRecord& area,
                           std::string_view file_name) {
  // False also covers a closed database here and a failed sort below, so a file counts as new when
  // no answer can be had.
  if (!(area.area_flags & core::kAreaDupecheck) || !file_.is_open()) return false;
  core::log_msg(ctx, 2, "Scanne Dupe-Records...\r");
  if (!sorted_ && search_count_ > 0) {
    core::log_msg(ctx, 2, "Sortiere Dupe-Records...\t\t\t\t\t\r");
    if (!sort_records(ctx)) return false;  // the next lookup tries again
    sorted_ = true;
  }
  std::string name = text::to_lower(file_name);
  // The stored field holds 12 characters and a zero, so "longfilename.txt" has to be looked up as
  // "longfilename".
  if (name.size() > 12) name.resize(12);
  int16_t group = static_cast<int16_t>(area.area_group);
  bool found = std::binary_search(keys_.begin(), keys_.end(), Key{name, group},
                                  [](const Key& a, const Key& b) {
                                    int c = a.name.compare(b.name);
                                    if (c != 0) return c < 0;
                                    return a.group < b.group;
                                  });
  core::log_msg(ctx, 2, "\t\t\t\t\t\t\t\r");
  return found;
}

int DupeDatabase::add(core::Context& ctx, const core::AreaRecord& area, std::string_view file_name,
                      bool received) {
  if (!(area.area_flags & core::kAreaDupecheck)) return 0;
  if (!file_.is_open() || !keep_damaged_copy(ctx)) return 1;
  DupeRecord r;
  core::set_field(r.file_name, text::to_lower(file_name));
  r.time = static_cast<int32_t>(host::now());
  r.flags = static_cast<uint16_t>(kDupeFlagUsed | (received ? kDupeFlagReceived : 0));
  r.group = static_cast<int16_t>(area.area_group);
  DupeSlot slot;
  encode_dupe(r, slot);
  // The count grows only once its slot is written: a failed write adds no empty record.
  ++count_;
  // Record n lies at n * 58: with 4 records the fifth goes to byte 290. If only the header fails,
  // that slot stays beyond the stored count and the next add writes over it.
  if (!file_.write_at(static_cast<int64_t>(count_) * kDupeSlotSize, slot.data(), slot.size()) ||
      !write_header()) {
    --count_;
    return 1;
  }
  return 0;
}

int pack_dupes(core::Context& ctx) {
  int max = ctx.config.max_dupe_records;
  if (max == 0) return 0;
  DupeDatabase db;
  if (db.open(ctx) != 0) return 1;
  // The opening serves to check the file and limit its count; the records are then read through a
  // separate handle.
  int32_t count = db.count();
  db.close();
  if (count <= max) return 0;
  // Reached only when the file is about to be replaced; a damaged file within the limit is left as
  // it is.
  if (!db.keep_damaged_copy(ctx)) return 1;
  core::log_msg(ctx, 2, "Sortiere Dupe-Records...\t\t\t\t\t\r");
  std::string path = database_path(ctx);
  host::File f;
  std::vector<DupeRecord> records;
  if (!f.open(path, "rb") || !read_records(f, count, records)) return 1;
  f.close();
  // Newest first, with equal times kept in file order. With 1200 records and a limit of 1000, the
  // 200 oldest fall off the end. The file is then in time order, and the first lookup after the
  // next opening sorts it by name again.
  std::stable_sort(records.begin(), records.end(),
                   [](const DupeRecord& a, const DupeRecord& b) { return a.time > b.time; });
  core::log_msg(ctx, 2, "Schreibe \"%s\"...\r", "dupefiles.dat");
  std::string whole = header_slot(max);
  for (int32_t i = 0; i < max; ++i) append_slot(whole, records[static_cast<std::size_t>(i)]);
  // The trimmed database replaces the old one only once it is completely written.
  if (!host::write_file_atomic(path, whole)) {
    core::report_path_error(ctx, core::kCannotWrite, path);
    return 1;
  }
  return 0;
}

}  // namespace toss
