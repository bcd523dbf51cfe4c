/*
 * Fills records for TICs made here and keeps the TICs of a toss in a table addressed by slot.
 * allocate must succeed before records go in or out; before that and after release, valid refuses
 * every slot. Failures come back as a return value, with the host error number set.
 */
#include "tambrl/toss/tic.h"

#include <new>

#include "core/fields.h"
#include "platform/error.h"

namespace toss {

namespace {
constexpr int kErrorNoMemory = 5;     // "Nicht genug Speicher"
constexpr int kErrorBadArgument = 9;  // "Ungültiges Argument"
}  // namespace

// Runs parallel to TicKeyword: "SeenBy" stands at index 22, the value of kKwSeenBy. A new keyword
// needs the same place in both.
const std::array<const char*, kTicKeywordCount> tic_keyword_table = {
    "Created", "Area", "Areadesc", "Origin", "From",   "To",       "By",      "Dest", "RtRcpt",
    "Route",   "Log",  "File",     "Magic",  "Author", "Replaces", "Release", "Size", "Date",
    "CRC",     "Desc", "LDesc",    "Path",   "SeenBy", "App",      "Pw"};

void make_tic_record(TicRecord& record, std::string_view area, std::string_view tic_name,
                     std::string_view file_name, std::string text) {
  // Clears everything first, so the views passed in must not point into this record.
  record = TicRecord{};
  core::set_field(record.tic_name, tic_name.substr(0, 12));
  core::set_field(record.area, area.substr(0, 50));
  core::set_field(record.file, file_name.substr(0, 12));
  record.text = std::move(text);
}

bool TicTable::allocate(std::size_t count) {
  release();
  try {
    slots_.resize(count);
  } catch (const std::bad_alloc&) {
    host::set_error_number(kErrorNoMemory);
    release();
    return false;
  }
  // Kept apart from the size, so a table of 0 slots still counts as allocated.
  allocated_ = true;
  return true;
}

void TicTable::release() {
  // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
  std::vector<TicRecord>().swap(slots_);
  allocated_ = false;
}

bool TicTable::valid(std::size_t slot) const {
  if (allocated_ && slot < slots_.size()) return true;
  host::set_error_number(kErrorBadArgument);
  return false;
}

int TicTable::put_ticdata(std::size_t slot, const TicRecord& record) {
  if (!valid(slot)) return 1;
  try {
    slots_[slot] = record;
  } catch (const std::bad_alloc&) {
    host::set_error_number(kErrorNoMemory);
    return 1;
  }
  return 0;
}

// Takes over the strings instead of copying them, so the caller must not rely on the record's
// content afterwards.
int TicTable::put_ticdata(std::size_t slot, TicRecord&& record) {
  if (!valid(slot)) return 1;
  slots_[slot] = std::move(record);
  return 0;
}

int TicTable::get_ticdata(std::size_t slot, TicRecord& record) const {
  if (!valid(slot)) return 1;
  try {
    record = slots_[slot];
  } catch (const std::bad_alloc&) {
    host::set_error_number(kErrorNoMemory);
    return 1;
  }
  return 0;
}

}  // namespace toss
