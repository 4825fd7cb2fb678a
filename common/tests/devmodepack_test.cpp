// Packing and unpacking of the private DEVMODE part.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "common/cvcommon.h"
#include "common/tests/testsupport.h"
#include "platform/testing.h"

using namespace cvtest;

namespace {

// Tests how the 8120-byte working record becomes a fixed 6012-byte block, a 12-byte header
// followed by a zlib stream in the remaining 6000 bytes, and how it comes back. PackTest builds a
// new default record for each test, which the tests then pack, unpack, damage or fill with noise.
// Results are compared with zlib's own functions, so the exact stream is part of what is checked,
// not just the round trip. The last two tests need no record: one checks the signature and version
// readers, the other the zlib wrappers with their size queries and repeated calls.
const BYTE kPackedHeader[12] = {0x7C, 0x17, 0x00, 0x00, 0x49, 0x55, 0x56, 0x43, 0x15, 0x00, 0x01, 0x00};

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cvx::testing::SetUserName(u"jdoe");
    DEVMODEW pub = {};
    pub.dmSize = sizeof(DEVMODEW);
    pub.dmOrientation = DMORIENT_PORTRAIT;
    pub.dmPaperSize = DMPAPER_A4;
    pub.dmPaperLength = 2970;
    pub.dmPaperWidth = 2100;
    pub.dmCopies = 1;
    pub.dmColor = DMCOLOR_COLOR;
    pub.dmDuplex = DMDUP_SIMPLEX;
    image_ = std::make_unique<PRIVATEDEVMODE>();
    // The null printer handle is intended: the defaults must be available from the public DEVMODE
    // alone.
    ASSERT_TRUE(CCVCommon::BDefaultPrivateDevmode(image_.get(), &pub, nullptr));
  }

  std::unique_ptr<PRIVATEDEVMODE> image_;
};

TEST_F(PackTest, PackedDefaultHasTheHeaderAndAZlibStreamOfTheRecord) {
  // One byte off alignment, as the block sits inside a DEVMODE's extra area.
  std::vector<BYTE> buf(6013, 0xCC);
  // Exactly 6012 bytes remain behind the odd start, so the header has to be written without
  // relying on alignment.
  BYTE* packed = buf.data() + 1;
  ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(image_.get(), packed));
  EXPECT_EQ(std::memcmp(packed, kPackedHeader, 12), 0);
  EXPECT_EQ(packed[12], 0x78);  // zlib header, deflate with a 32K window

  // Larger than the record, so a stream that holds too much shows up as a wrong size and not as a
  // lack of room.
  std::vector<BYTE> inflated(9000, 0);
  uLongf cb = inflated.size();
  // The whole 6000-byte area is passed in, since the block does not store the stream's length.
  // Inflating ends at the stream's own end mark and ignores the padding behind it.
  ASSERT_EQ(uncompress(inflated.data(), &cb, packed + 12, 6000), Z_OK);
  ASSERT_EQ(cb, 8120u);
  EXPECT_EQ(std::memcmp(inflated.data(), image_.get(), 8120), 0);
}

TEST_F(PackTest, StreamIsWhatCompress2WritesOnEveryThread) {
  std::vector<BYTE> reference(6000);
  uLongf cbReference = reference.size();
  // The reference is made with the default compression level; a different level or other deflate
  // settings in the packer could change the bytes and fail the comparison.
  ASSERT_EQ(compress2(reference.data(), &cbReference, reinterpret_cast<const BYTE*>(image_.get()), 8120,
                      Z_DEFAULT_COMPRESSION),
            Z_OK);
  auto packOften = [&](int* mismatches) {
    std::vector<BYTE> packed(6012);
    for (int i = 0; i < 40; i++) {
      // Cleared before each round, so that correct bytes from the round before cannot hide a pack
      // that wrote nothing.
      std::fill(packed.begin(), packed.end(), 0);
      if (!CCVCommon::BCompressPrivateBlock(image_.get(), packed.data()) ||
          std::memcmp(packed.data() + 12, reference.data(), cbReference) != 0) {
        ++*mismatches;
      }
    }
  };
  // One counter for each thread, so counting needs no lock. The 4 threads pack the same image 40
  // times each, 160 packs in all.
  int mismatches[4] = {};
  std::vector<std::thread> threads;
  for (int& m : mismatches) threads.emplace_back(packOften, &m);
  // The counters may be read only after all the threads have ended; they and the captured buffers
  // must also outlive the threads.
  for (auto& t : threads) t.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST_F(PackTest, UnpackRestoresTheRecordAndItsSignature) {
  // Unpacking sets the signature itself, so whatever the stream carries at offset 4 must not come
  // through.
  PutDw(image_.get(), 4, 0x58585858);  // some other signature in the stream
  std::vector<BYTE> packed(6012);
  ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(image_.get(), packed.data()));

  // A null output makes this a size query, for which a count of 0 is fine. With a real output the
  // same 0 is refused further down.
  DWORD cb = 0;
  ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb));
  EXPECT_EQ(cb, 8120u);

  auto out = std::make_unique<PRIVATEDEVMODE>();
  // The fill makes any byte that unpacking skips show up in the comparison below.
  std::memset(out.get(), 0xAB, sizeof(*out));
  cb = sizeof(*out);
  ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), &cb));
  EXPECT_EQ(cb, 8120u);
  EXPECT_EQ(Dw(out.get(), 4), 0x43564544u);  // "CVED"
  // The signature is the one intended difference between the two records, so it is put right in
  // the source before they are compared.
  PutDw(image_.get(), 4, 0x43564544);
  EXPECT_EQ(std::memcmp(out.get(), image_.get(), 8120), 0);
  EXPECT_TRUE(CCVCommon::BIsPrivateBlockCurrent(out.get()));

  // No room, or no size, is refused.
  cb = 0;
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), &cb));
  cb = 4000;
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), &cb));
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), nullptr));
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(nullptr, out.get(), &cb));
}

TEST_F(PackTest, IncompressibleImageDoesNotPackAndKeepsTheHeader) {
  // A fixed seed gives the same noise on every run. 8120 random bytes cannot be deflated into the
  // 6000 available.
  std::mt19937 rng(42);
  BYTE* p = reinterpret_cast<BYTE*>(image_.get());
  for (size_t i = 0; i < 8120; i++) p[i] = BYTE(rng());
  std::vector<BYTE> packed(6012, 0);
  const BYTE kOldHeader[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Recognisable old bytes in place of a header. They must survive a failed pack, so the header
  // may be written only once the compression has succeeded.
  std::memcpy(packed.data(), kOldHeader, 12);
  EXPECT_FALSE(CCVCommon::BCompressPrivateBlock(image_.get(), packed.data()));
  EXPECT_EQ(std::memcmp(packed.data(), kOldHeader, 12), 0);
  EXPECT_FALSE(CCVCommon::BCompressPrivateBlock(nullptr, packed.data()));
  EXPECT_FALSE(CCVCommon::BCompressPrivateBlock(image_.get(), nullptr));
}

TEST_F(PackTest, ForeignPayloadDoesNotUnpack) {
  // A block of another plug-in: right size and a header, but no zlib stream.
  std::vector<BYTE> packed(6012, 0);
  // The header is a valid one, so the refusal has to come from the payload and not from the
  // signature check.
  std::memcpy(packed.data(), kPackedHeader, 12);
  // The first byte, 'P', is 0x50, and its low four bits are 0 where zlib needs 8 for deflate, so
  // the stream is rejected at once. The array form keeps the embedded zero bytes within sizeof.
  static const char kForeign[] = "PRIV\x01\x00\x00\x00 other vendor data";
  std::memcpy(packed.data() + 12, kForeign, sizeof(kForeign));
  auto out = std::make_unique<PRIVATEDEVMODE>();
  DWORD cb = sizeof(*out);
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(packed.data(), out.get(), &cb));
  cb = 0;
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(packed.data(), nullptr, &cb));

  // A stream cut short does not unpack either.
  std::vector<BYTE> good(6012);
  ASSERT_TRUE(CCVCommon::BCompressPrivateBlock(image_.get(), good.data()));
  uLongf cbStream = 6000;  // find the real stream length
  std::vector<BYTE> scratch(9000);
  uLongf cbOut = scratch.size();
  uLong cbSource = cbStream;
  // uncompress2 sets cbSource to the number of bytes it consumed, which is the true length of the
  // stream without the padding.
  ASSERT_EQ(uncompress2(scratch.data(), &cbOut, good.data() + 12, &cbSource), Z_OK);
  // Zeroes everything from the middle of the stream to the end of the block, leaving the header
  // and the first half intact.
  std::memset(good.data() + 12 + cbSource / 2, 0, 6000 - cbSource / 2);
  cb = sizeof(*out);
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(good.data(), out.get(), &cb));
  cb = 0;
  EXPECT_FALSE(CCVCommon::BDecompressPrivateBlock(good.data(), nullptr, &cb));
  // A failed query leaves 0 and not the size reached before the damage.
  EXPECT_EQ(cb, 0u);
}

TEST(PackSignatureTest, SignatureTests) {
  // Three DWORDs are enough for these readers: the size at 0, the signature at 4 and the version
  // at 8.
  BYTE block[12] = {};
  EXPECT_FALSE(CCVCommon::BIsCompressedBlockCurrent(nullptr));
  EXPECT_FALSE(CCVCommon::BIsPrivateBlockCurrent(nullptr));
  // The two signatures exclude each other: a packed block is never taken for a working record, nor
  // the other way round.
  struct Case {
    DWORD signature;
    bool packed, working;
  } cases[] = {
      {0x43565549, true, false},   // "CVUI"
      {0x43564544, false, true},   // "CVED"
      {0x56495250, false, false},  // "PRIV"
      {0, false, false},
  };
  for (const Case& c : cases) {
    PutDw(block, 0, 6012);
    PutDw(block, 4, c.signature);
    EXPECT_EQ(bool(CCVCommon::BIsCompressedBlockCurrent(block)), c.packed) << std::hex << c.signature;
    EXPECT_EQ(bool(CCVCommon::BIsPrivateBlockCurrent(block)), c.working) << std::hex << c.signature;
  }
  DWORD version = 0;
  // One below the 0x00010015 that packing writes. The reader reports the version as it finds it
  // and does not judge it.
  PutDw(block, 8, 0x00010014);
  EXPECT_TRUE(CCVCommon::BGetBlockVersion(block, &version));
  EXPECT_EQ(version, 0x00010014u);
  EXPECT_FALSE(CCVCommon::BGetBlockVersion(nullptr, &version));
}

TEST(ZlibWrapperTest, SizeQueriesAndLimits) {
  std::vector<BYTE> source(10000, 'a');
  DWORD cb = 0;
  // With a null output the call only reports the length needed. The real call below must then fill
  // exactly that many bytes.
  ASSERT_TRUE(BZlibCompress(nullptr, &cb, source.data(), DWORD(source.size())));
  EXPECT_GT(cb, 0u);
  EXPECT_LT(cb, 200u);
  std::vector<BYTE> stream(cb);
  DWORD cbStream = cb;
  ASSERT_TRUE(BZlibCompress(stream.data(), &cbStream, source.data(), DWORD(source.size())));
  EXPECT_EQ(cbStream, cb);

  DWORD cbOut = 0;
  ASSERT_TRUE(BZlibUncompress(nullptr, &cbOut, stream.data(), cbStream));
  EXPECT_EQ(cbOut, 10000u);

  // Content longer than the 20480-byte scratch fails the size query; up to
  // it, the query gives the size.
  for (const auto& [size, fits] : {std::pair{20480u, true}, std::pair{20481u, false}, std::pair{30000u, false}}) {
    std::vector<BYTE> big(size, 'b');
    cb = 0;
    ASSERT_TRUE(BZlibCompress(nullptr, &cb, big.data(), DWORD(big.size())));
    std::vector<BYTE> bigStream(cb);
    ASSERT_TRUE(BZlibCompress(bigStream.data(), &cb, big.data(), DWORD(big.size())));
    cbOut = 0;
    EXPECT_EQ(bool(BZlibUncompress(nullptr, &cbOut, bigStream.data(), cb)), fits) << size;
    EXPECT_EQ(cbOut, fits ? size : 0u) << size;
  }

  // Size queries over different streams in turn, and over a stream changed
  // in one byte, answer for the stream given.
  std::vector<BYTE> other(7000, 'c');
  other[100] = 'd';
  DWORD cbOther = 0;
  ASSERT_TRUE(BZlibCompress(nullptr, &cbOther, other.data(), DWORD(other.size())));
  std::vector<BYTE> otherStream(cbOther);
  ASSERT_TRUE(BZlibCompress(otherStream.data(), &cbOther, other.data(), DWORD(other.size())));
  // The queries alternate, so each follows one for the other stream; a size carried over from the
  // previous call would give 7000 for 10000 or the reverse.
  for (int round = 0; round < 2; ++round) {
    cbOut = 0;
    ASSERT_TRUE(BZlibUncompress(nullptr, &cbOut, stream.data(), cbStream));
    EXPECT_EQ(cbOut, 10000u);
    cbOut = 0;
    ASSERT_TRUE(BZlibUncompress(nullptr, &cbOut, otherStream.data(), cbOther));
    EXPECT_EQ(cbOut, 7000u);
  }
  std::vector<BYTE> damaged = otherStream;
  // One flipped bit with the length unchanged, so the stream can be told from the good one only by
  // its content.
  damaged[cbOther / 2] ^= 0x10;
  cbOut = 0;
  EXPECT_FALSE(BZlibUncompress(nullptr, &cbOut, damaged.data(), cbOther));
  std::vector<BYTE> full(7000);
  cbOut = DWORD(full.size());
  EXPECT_FALSE(BZlibUncompress(full.data(), &cbOut, damaged.data(), cbOther));

  // Packing the same bytes again gives the same stream; a record changed in
  // one byte after it gives its own stream; a stream that does not fit the
  // room given fails, known or not.
  for (int round = 0; round < 2; ++round) {
    for (int time = 0; time < 2; ++time) {
      // cb still holds the length of the last stream in the size loop, that of 30000 equal bytes.
      // It serves only as ample room here; the real length comes back in cbAgain.
      std::vector<BYTE> again(cb);
      DWORD cbAgain = cb;
      ASSERT_TRUE(BZlibCompress(again.data(), &cbAgain, source.data(), DWORD(source.size())));
      EXPECT_EQ(std::vector<BYTE>(again.begin(), again.begin() + cbAgain), stream);
    }
    std::vector<BYTE> changed = source;
    // The byte moves from 5000 to 5001 in the second round, so the two changed sources have the
    // same length and differ in just two places.
    changed[5000 + round] = 'z';
    std::vector<BYTE> changedStream(200);
    DWORD cbChanged = DWORD(changedStream.size());
    ASSERT_TRUE(BZlibCompress(changedStream.data(), &cbChanged, changed.data(), DWORD(changed.size())));
    std::vector<BYTE> back(changed.size());
    DWORD cbBack = DWORD(back.size());
    ASSERT_TRUE(BZlibUncompress(back.data(), &cbBack, changedStream.data(), cbChanged));
    EXPECT_EQ(back, changed) << round;
    // One byte less than this very stream needs. The call must fail even though the same content
    // was packed successfully a moment ago.
    DWORD cbShort = cbChanged - 1;
    EXPECT_FALSE(BZlibCompress(changedStream.data(), &cbShort, changed.data(), DWORD(changed.size())));
  }

  // The length pointer is required even for a size query, and an empty source is refused in both
  // directions.
  EXPECT_FALSE(BZlibCompress(nullptr, nullptr, source.data(), 10));
  EXPECT_FALSE(BZlibCompress(nullptr, &cb, source.data(), 0));
  EXPECT_FALSE(BZlibUncompress(nullptr, &cb, source.data(), 0));
}

}  // namespace
