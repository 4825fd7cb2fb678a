/*
 * Tracks sent items in a hashed table without probing: each set and 256-item range maps to one
 * bucket, and colliding owners evict each other. Marking and unmarking must compute the same
 * bucket.
 */
#include "commonrenderextn/imaging/downloadtable.h"

#include <cstring>
#include <new>

DOWNLOADTABLE* PCreateDownloadTable() {
  DOWNLOADTABLE* table = new (std::nothrow) DOWNLOADTABLE;
  if (table != nullptr) std::memset(table, 0, sizeof *table);
  return table;
}

void VFreeDownloadTable(DOWNLOADTABLE* table) { delete table; }

INT IMarkDownloaded(DOWNLOADTABLE* table, DWORD dwItem, DWORD dwSetId, WORD* pwBucket) {
  if (table == nullptr) return -1;
  const BYTE range = BYTE(dwItem >> 8);
  const BYTE bit = BYTE(dwItem);
  // Set 5, item 0x0141: range 1, hash 5 ^ 1 = 4, bucket 4; bit 65 lands in byte 8 with mask 2.
  const WORD hash = WORD((dwSetId & 0xFFFF) ^ range);
  const WORD number = WORD(hash % DOWNLOADTABLE::kBuckets);
  if (pwBucket != nullptr) *pwBucket = number;
  DOWNLOADBUCKET& b = table->aBuckets[number];
  const BYTE mask = BYTE(1u << (bit & 7));
  // Without fOccupied, a zeroed bucket would match set 0, range 0.
  if (b.fOccupied && b.dwSetId == dwSetId && b.bRange == range) {
    if (b.abSent[bit >> 3] & mask) return DOWNLOAD_ALREADY_SENT;
    b.abSent[bit >> 3] |= mask;
    return DOWNLOAD_MARKED;
  }
  // Drops the former owner's marks, which would otherwise count for the new one.
  std::memset(&b, 0, sizeof b);
  b.dwSetId = dwSetId;
  b.bRange = range;
  b.fOccupied = TRUE;
  b.wNumber = number;
  b.abSent[bit >> 3] = mask;
  return DOWNLOAD_BUCKET_TAKEN;
}

void VUnmarkDownloaded(DOWNLOADTABLE* table, DWORD dwItem, DWORD dwSetId) {
  if (table == nullptr) return;
  const BYTE range = BYTE(dwItem >> 8);
  const BYTE bit = BYTE(dwItem);
  DOWNLOADBUCKET& b = table->aBuckets[WORD((dwSetId & 0xFFFF) ^ range) % DOWNLOADTABLE::kBuckets];
  if (b.fOccupied && b.dwSetId == dwSetId && b.bRange == range) b.abSent[bit >> 3] &= BYTE(~(1u << (bit & 7)));
}
