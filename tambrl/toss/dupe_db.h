// The duplicate database dupefile.dat in the work directory: every file that entered an area
// with duplicate checking, keyed by file name and the area's group. Slots of 58 bytes: slot 0
// is the header (signature, compatibility level, record count), record n lies in slot n.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/context.h"
#include "platform/fs.h"

namespace toss {

inline constexpr std::size_t kDupeSlotSize = 58;

struct DupeRecord {
  char file_name[13] = {};  // lower case
  int32_t time = 0;
  uint16_t flags = 0;  // 1 always; 2 when the file arrived by TOSS
  int16_t group = 0;
};

inline constexpr uint16_t kDupeFlagUsed = 1;
inline constexpr uint16_t kDupeFlagReceived = 2;

using DupeSlot = std::array<unsigned char, kDupeSlotSize>;
void encode_dupe(const DupeRecord& r, DupeSlot& out);
DupeRecord decode_dupe(const unsigned char* slot);

class DupeDatabase {
 public:
  // Opens or creates the database. A compatibility level above 0 ends the program. A count that
  // the file cannot hold (or a negative one) is limited to the records it holds, with a warning;
  // the file as read is kept as dupefile.dat.bad before it is first written. 0, or 1 when it
  // cannot be opened or created (an existing one that cannot be read is reported and fails the
  // run).
  int open(core::Context& ctx);
  bool is_open() const { return file_.is_open(); }
  // True when the area checks duplicates and a record of this name and the area's group was
  // there when the database was opened. The first lookup sorts those records.
  bool is_dupe(core::Context& ctx, const core::AreaRecord& area, std::string_view file_name);
  // Appends a record when the area checks duplicates and rewrites the header's count. 0, or 1
  // when a write failed.
  int add(core::Context& ctx, const core::AreaRecord& area, std::string_view file_name,
          bool received);
  void close();
  // Whether the file was damaged and has not yet been kept as dupefile.dat.bad.
  bool damaged() const { return damaged_; }
  // Keeps the damaged file as read beside it before the first write; true when nothing was to be
  // kept or it was kept (false: reported, nothing may be written).
  bool keep_damaged_copy(core::Context& ctx);

  int32_t count() const { return count_; }

 private:
  bool sort_records(core::Context& ctx);
  int unreadable(core::Context& ctx, const char* format);
  bool write_header();

  host::File file_;
  std::string path_;
  int32_t search_count_ = 0;  // records present at opening: the ones lookups search
  int32_t count_ = 0;
  bool sorted_ = false;
  bool damaged_ = false;
  struct Key {
    std::string name;
    int16_t group;
  };
  std::vector<Key> keys_;  // the searched records in their sorted order
};

// Trims the database to the newest "Max. Duperecords" records (0: no limit). 0 when done or
// nothing was to be done, non-zero on failure; the database stays whole on failure.
int pack_dupes(core::Context& ctx);

}  // namespace toss
