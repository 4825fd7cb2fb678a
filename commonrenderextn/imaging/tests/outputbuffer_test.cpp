#include <gtest/gtest.h>

#include <deque>
#include <numeric>
#include <vector>

#include "commonrenderextn/imaging/outputbuffer.h"

namespace {

// Records every spool write; answers with queued results (S_OK by default).
class RecordingSpool : public IPrintOemDriverUni {
 public:
  STDMETHODIMP DrvWriteSpoolBuf(PDEVOBJ pdevobj, PVOID pBuffer, DWORD cbSize, DWORD* pdwResult) override {
    EXPECT_EQ(pdevobj, expectedPdev);
    const BYTE* pb = static_cast<const BYTE*>(pBuffer);
    HRESULT hr = S_OK;
    DWORD written = cbSize;
    // One queued pair is used up per call. Once the queue is empty, calls report S_OK and the full
    // byte count again.
    if (!results.empty()) {
      hr = results.front().first;
      written = results.front().second;
      results.pop_front();
    }
    // The block is copied in full even when the queued result is a failure or a short count, so
    // `writes` counts attempts, not successes.
    writes.emplace_back(pb, pb + cbSize);
    *pdwResult = written;
    return hr;
  }
  // The rest of the core's helper interface is not used by the buffer.
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The tests own the spool as a member or local, so the reference count is a constant and Release
  // never deletes.
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP DrvGetDriverSetting(PVOID, PCSTR, PVOID, DWORD, PDWORD, PDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DrvXMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  STDMETHODIMP DrvYMoveTo(PDEVOBJ, INT, DWORD, INT*) override { return E_NOTIMPL; }
  STDMETHODIMP DrvGetStandardVariable(PDEVOBJ, DWORD, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DrvGetGPDData(PDEVOBJ, DWORD, PVOID, PVOID, DWORD, PDWORD) override { return E_NOTIMPL; }
  STDMETHODIMP DrvUniTextOut(SURFOBJ*, STROBJ*, FONTOBJ*, CLIPOBJ*, RECTL*, RECTL*, BRUSHOBJ*, BRUSHOBJ*, POINTL*,
                             MIX) override {
    return E_NOTIMPL;
  }
  STDMETHODIMP DrvWriteAbortBuf(PDEVOBJ, PVOID, DWORD, DWORD) override { return E_NOTIMPL; }

  std::vector<BYTE> Delivered() const {
    std::vector<BYTE> all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
  std::vector<std::vector<BYTE>> writes;
  std::deque<std::pair<HRESULT, DWORD>> results;
  PDEVOBJ expectedPdev = nullptr;
};

// Values wrap after 255, so 65536 bytes from 0 are 256 identical runs. Different start values make
// the seam between two writes visible.
std::vector<BYTE> CountingBytes(size_t n, BYTE start) {
  std::vector<BYTE> v(n);
  std::iota(v.begin(), v.end(), start);
  return v;
}

class OutputBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    spool.expectedPdev = pdev;
    ASSERT_TRUE(buffer.BOpen());
  }
  int devobj = 0;
  // The fake only compares this pointer and never dereferences it, so the address of an int is
  // enough.
  PDEVOBJ pdev = reinterpret_cast<PDEVOBJ>(&devobj);
  RecordingSpool spool;
  // Declared last because its initializer uses `spool` and `pdev`; it is also destroyed first,
  // while the spool still exists.
  CSpoolOutputBuffer buffer{CSpoolOutputBuffer::kDefaultCapacity, &spool, pdev};
};

TEST_F(OutputBufferTest, FullBlockIsSentAtOnce) {
  const auto data = CountingBytes(65536, 0);
  EXPECT_TRUE(buffer.BWrite(data.data(), DWORD(data.size())));
  ASSERT_EQ(spool.writes.size(), 1u);
  EXPECT_EQ(spool.writes[0], data);
  EXPECT_EQ(buffer.DWPending(), 0u);
}

TEST_F(OutputBufferTest, WritesReachTheSpoolInBlocksOfTheCapacityInOrder) {
  const auto first = CountingBytes(100, 1);
  const auto second = CountingBytes(70000, 7);
  EXPECT_TRUE(buffer.BWrite(first.data(), 100));
  EXPECT_TRUE(spool.writes.empty());
  EXPECT_TRUE(buffer.BWrite(second.data(), 70000));
  ASSERT_EQ(spool.writes.size(), 1u);
  EXPECT_EQ(spool.writes[0].size(), 65536u);
  // 100 + 70000 - 65536 = 4564 bytes stay behind after the one full block.
  EXPECT_EQ(buffer.DWPending(), 4564u);

  EXPECT_TRUE(buffer.BClose());
  ASSERT_EQ(spool.writes.size(), 2u);
  EXPECT_EQ(spool.writes[1].size(), 4564u);
  std::vector<BYTE> expected = first;
  expected.insert(expected.end(), second.begin(), second.end());
  EXPECT_EQ(spool.Delivered(), expected);
  EXPECT_FALSE(buffer.BIsOpen());
}

TEST_F(OutputBufferTest, NullSourceFailsAndChangesNothing) {
  const auto data = CountingBytes(10, 0);
  ASSERT_TRUE(buffer.BWrite(data.data(), 10));
  // Null is refused even with length 0. The refusal is not a stream failure: the 10 pending bytes
  // stay and BFailed remains false.
  for (DWORD length : {0u, 5u}) {
    EXPECT_FALSE(buffer.BWrite(nullptr, length));
    EXPECT_EQ(buffer.DWPending(), 10u);
    EXPECT_FALSE(buffer.BFailed());
  }
}

TEST_F(OutputBufferTest, FlushSendsPendingBytesOnceAndEmptyFlushSendsNothing) {
  EXPECT_TRUE(buffer.BFlush());
  EXPECT_TRUE(spool.writes.empty());
  const auto data = CountingBytes(3, 0);
  ASSERT_TRUE(buffer.BWrite(data.data(), 3));
  EXPECT_TRUE(buffer.BFlush());
  EXPECT_TRUE(buffer.BFlush());
  EXPECT_TRUE(buffer.BClose());
  ASSERT_EQ(spool.writes.size(), 1u);
  EXPECT_EQ(spool.writes[0], data);
}

// A block the core does not take (S_FALSE, an error, or fewer bytes than
// handed over) breaks the stream: nothing more is sent until the next
// document, and the document reports the failure.
TEST_F(OutputBufferTest, FailedSpoolWriteStopsTheStream) {
  // S_FALSE passes a SUCCEEDED check, and the last pair is S_OK with only 1000 of 65536 bytes
  // taken, so both the exact code and the count matter.
  const std::pair<HRESULT, DWORD> failures[] = {{S_FALSE, 65536}, {E_FAIL, 0}, {S_OK, 1000}};
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.first);
    spool.writes.clear();
    ASSERT_TRUE(buffer.BOpen());
    // Only one failure is queued. A later write would succeed and be recorded, so a count that
    // stays at 1 shows the buffer itself holding back.
    spool.results = {failure};
    const auto data = CountingBytes(65536 + 20, 0);
    EXPECT_FALSE(buffer.BWrite(data.data(), DWORD(data.size())));
    EXPECT_TRUE(buffer.BFailed());
    EXPECT_EQ(spool.writes.size(), 1u);

    EXPECT_FALSE(buffer.BWrite(data.data(), 10));
    EXPECT_FALSE(buffer.BFlush());
    EXPECT_FALSE(buffer.BClose());
    EXPECT_EQ(spool.writes.size(), 1u) << "nothing after the hole";
  }
  // A new document starts clean.
  spool.writes.clear();
  ASSERT_TRUE(buffer.BOpen());
  EXPECT_FALSE(buffer.BFailed());
  const auto data = CountingBytes(5, 0);
  EXPECT_TRUE(buffer.BWrite(data.data(), 5));
  EXPECT_TRUE(buffer.BClose());
  ASSERT_EQ(spool.writes.size(), 1u);
  EXPECT_EQ(spool.writes[0], data);
}

TEST_F(OutputBufferTest, CloseReportsAFailedFinalFlush) {
  const auto data = CountingBytes(50, 0);
  ASSERT_TRUE(buffer.BWrite(data.data(), 50));
  // Queued after the 50 bytes were buffered, so the close is the first call to meet it. The close
  // still empties and closes the buffer.
  spool.results = {{E_FAIL, 0}};
  EXPECT_FALSE(buffer.BClose());
  EXPECT_EQ(spool.writes.size(), 1u);
  EXPECT_EQ(buffer.DWPending(), 0u);
  EXPECT_FALSE(buffer.BIsOpen());
}

TEST(OutputBufferSetup, WithoutArrayOrTargetNothingIsAccepted) {
  RecordingSpool spool;
  int devobj = 0;
  const auto data = CountingBytes(10, 0);

  CSpoolOutputBuffer unopened(64, &spool, reinterpret_cast<PDEVOBJ>(&devobj));
  EXPECT_FALSE(unopened.BWrite(data.data(), 10));
  EXPECT_TRUE(unopened.BFailed());

  CSpoolOutputBuffer zero(0, &spool, reinterpret_cast<PDEVOBJ>(&devobj));
  EXPECT_FALSE(zero.BOpen());
  EXPECT_TRUE(zero.BFailed());
  EXPECT_FALSE(zero.BWrite(data.data(), 10));

  CSpoolOutputBuffer noHelper(8, nullptr, reinterpret_cast<PDEVOBJ>(&devobj));
  ASSERT_TRUE(noHelper.BOpen());
  EXPECT_TRUE(noHelper.BWrite(data.data(), 5));
  // 5 + 5 exceeds the capacity of 8, so this write needs the absent helper; the first 5 bytes only
  // had to be stored.
  EXPECT_FALSE(noHelper.BWrite(data.data(), 5));
  EXPECT_TRUE(noHelper.BFailed());

  CSpoolOutputBuffer noPdev(8, &spool, nullptr);
  ASSERT_TRUE(noPdev.BOpen());
  EXPECT_TRUE(noPdev.BWrite(data.data(), 3));
  // The 3 bytes fit, so the null device goes unnoticed until the close has to send them.
  EXPECT_FALSE(noPdev.BClose());
  EXPECT_TRUE(spool.writes.empty());
}

}  // namespace
