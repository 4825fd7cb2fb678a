// Download tracking: remembers which glyphs (items of a set, the set being a
// font) were already sent to the printer. A fixed table of 47 buckets, each
// covering 256 consecutive item numbers of one set; a bucket needed for
// another set or range is taken over and its items count as not sent again.
#pragma once

#include "platform/base/wintypes.h"

struct DOWNLOADBUCKET {
  DWORD dwSetId;
  BYTE bRange;        // bits 8 to 15 of the item numbers covered
  BYTE abSent[32];    // bit n: item range * 256 + n was sent
  BOOL fOccupied;
  WORD wNumber;
};

struct DOWNLOADTABLE {
  static constexpr DWORD kBuckets = 47;
  DOWNLOADBUCKET aBuckets[kBuckets];
};

enum : INT { DOWNLOAD_ALREADY_SENT = 0, DOWNLOAD_MARKED = 1, DOWNLOAD_BUCKET_TAKEN = 2 };

// A new table with every bucket empty; NULL without memory.
DOWNLOADTABLE* PCreateDownloadTable();
void VFreeDownloadTable(DOWNLOADTABLE* table);
// 0: the item was already marked; 1: marked now in a bucket that covered its
// set and range; 2: the bucket was empty or covered something else and now
// covers this set and range with only this item marked. *pwBucket receives
// the bucket number (0..46) in every case. -1 for a NULL table.
INT IMarkDownloaded(DOWNLOADTABLE* table, DWORD dwItem, DWORD dwSetId, WORD* pwBucket);
// Forgets one marked item again (a send that did not happen), so that the
// next IMarkDownloaded asks for it; nothing when its set and range no
// longer own the bucket.
void VUnmarkDownloaded(DOWNLOADTABLE* table, DWORD dwItem, DWORD dwSetId);
