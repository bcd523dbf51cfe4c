// A duplicate record whose file name was shortened in memory is stored with zeros after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tambrl/toss/dupe_db.h"

namespace {

TEST(DupeRecordCodec, ShortenedFileNameLeavesZerosBehind) {
  toss::DupeRecord r;
  std::memcpy(r.file_name, "nodelist.z99", 13);
  std::memcpy(r.file_name, "a.zip", 6);
  toss::DupeSlot s;
  toss::encode_dupe(r, s);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()), 13),
            std::string("a.zip\0\0\0\0\0\0\0\0", 13));
}

}  // namespace
