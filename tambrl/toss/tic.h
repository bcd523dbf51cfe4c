// One TIC in memory (TicRecord), the transfer modes shared by import, forwarding, TIC writing and
// the account log, and the TIC table that holds the TICs of one toss.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/address.h"

namespace toss {

enum TransferMode : int { FORWARD = 0, LOCALHATCH = 1, NEWFILEHATCH = 2, RESCAN = 3 };

// Text fields are fixed arrays one byte wider than their longest value (core::field_text and
// core::set_field read and fill them).
struct TicRecord {
  char tic_name[13] = {};    // 8.3 name of the TIC file; empty: the TIC was dropped
  std::string inbound_dir;   // the inbound (DOS form, ending with a backslash) holding TIC and file
  char area[52] = {};        // area tag, upper case
  core::NodeAddress from;    // sending system
  core::NodeAddress to;      // recipient named by the TIC
  core::NodeAddress rtrcpt;
  core::NodeAddress dest;    // final destination
  char file[14] = {};        // file name, lower case
  int32_t size = 0;          // bytes; the real size once the file passed the checks
  int32_t date = 0;          // seconds since 1970; the real time stamp after the checks
  uint32_t crc = 0;
  char password[10] = {};    // upper case
  uint16_t stats_counted = 0;  // set by forwarding once the area's send statistics counted it
  bool repacked = false;  // the file is the one a killed run repacked (and is not repacked again)
  std::string text;          // the whole TIC, lines ended by a single line feed
};

// Clears the record and fills it for a TIC we make ourselves (hatch, newfilehatch, rescan): at
// most 12 characters of the TIC name, 50 of the area tag and 12 of the file name; the text is
// taken over. Every other field stays zero.
void make_tic_record(TicRecord& record, std::string_view area, std::string_view tic_name,
                     std::string_view file_name, std::string text);

// The keywords the TIC writer knows, in the order in which it writes them. A line belongs to a
// keyword when it begins with it, case ignored ("Area" also claims "Areadesc ..." lines).
inline constexpr int kTicKeywordCount = 25;
enum TicKeyword : int {
  kKwCreated = 0, kKwArea, kKwAreadesc, kKwOrigin, kKwFrom, kKwTo, kKwBy, kKwDest, kKwRtRcpt,
  kKwRoute, kKwLog, kKwFile, kKwMagic, kKwAuthor, kKwReplaces, kKwRelease, kKwSize, kKwDate,
  kKwCrc, kKwDesc, kKwLDesc, kKwPath, kKwSeenBy, kKwApp, kKwPw
};
extern const std::array<const char*, kTicKeywordCount> tic_keyword_table;

// The TIC table of one toss: as many slots as TICs were counted, allocated at once. Records are
// copied in and out whole; both fail (error number set) only when the table is missing or the
// slot lies outside it.
class TicTable {
 public:
  // Allocates count empty slots (replacing any earlier table). false when out of memory.
  bool allocate(std::size_t count);
  // Releases every record with its text and the table itself.
  void release();
  bool allocated() const { return allocated_; }
  std::size_t size() const { return slots_.size(); }

  // 0 on success, 1 on failure.
  int put_ticdata(std::size_t slot, const TicRecord& record);
  int put_ticdata(std::size_t slot, TicRecord&& record);
  int get_ticdata(std::size_t slot, TicRecord& record) const;

 private:
  bool valid(std::size_t slot) const;

  std::vector<TicRecord> slots_;
  bool allocated_ = false;
};

}  // namespace toss
