#include <gtest/gtest.h>

#include <memory>

#include "commonrenderextn/imaging/downloadtable.h"

namespace {

struct TableDeleter {
  void operator()(DOWNLOADTABLE* t) const { VFreeDownloadTable(t); }
};

TEST(DownloadTracking, MarksItemsPerSetAndRange) {
  std::unique_ptr<DOWNLOADTABLE, TableDeleter> table(PCreateDownloadTable());
  ASSERT_NE(table, nullptr);
  struct Step {
    DWORD item, set;
    INT result;
    WORD bucket;
  } steps[] = {
      {5, 1, 2, 1},        // first item of set 1: bucket 1 taken
      {5, 1, 0, 1},        // again: already sent
      {200, 1, 1, 1},      // same set and range: marked in the same bucket
      {5, 48, 2, 1},       // set 48 hashes to bucket 1 too and takes it over
      {5, 1, 2, 1},        // set 1's items count as not sent again
      {200, 1, 1, 1},
      {0x1234, 0x10000, 2, 18},  // range 0x12, bucket (0 ^ 0x12) % 47
      {0x1234, 0x10000, 0, 18},
      {0x11234, 0x10000, 0, 18},  // only bits 0..15 of the item count
      {0x1235, 0x10000, 1, 18},
      {0x0134, 0x10000, 2, 1},   // range 1 of set 0x10000: bucket 1 again
  };
  for (const Step& s : steps) {
    WORD bucket = 0xFFFF;
    EXPECT_EQ(IMarkDownloaded(table.get(), s.item, s.set, &bucket), s.result) << s.item << " " << s.set;
    EXPECT_EQ(bucket, s.bucket);
  }
  EXPECT_EQ(table->aBuckets[18].wNumber, 18);
  EXPECT_EQ(IMarkDownloaded(nullptr, 1, 1, nullptr), -1);
}

}  // namespace
