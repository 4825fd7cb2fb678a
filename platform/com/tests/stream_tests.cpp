/*
 * Checks streams made by CreateStreamOnHGlobal both through IStream calls and through the bytes of
 * the HGLOBAL underneath. One test lets the stream allocate and own its block; the other supplies
 * a block and frees it afterwards. The steps of a test share one stream and its seek position, so
 * their order matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/stream.h"

namespace {

LARGE_INTEGER At(LONGLONG v) {
  LARGE_INTEGER l;
  l.QuadPart = v;
  return l;
}

TEST(MemoryStream, WritesGrowTheBlockReadsSeeksAndSizes) {
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  ULARGE_INTEGER pos{};
  // Five back from the end of 11 bytes is offset 6, where "world" starts.
  ASSERT_EQ(s->Seek(At(-5), STREAM_SEEK_END, &pos), S_OK);
  EXPECT_EQ(pos.QuadPart, 6u);
  char buf[16] = {};
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);  // fewer bytes than asked is no error
  EXPECT_EQ(std::string(buf, n), "world");
  EXPECT_EQ(s->Seek(At(-1), STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);

  // The block holds the data followed by zeros, however large it is.
  HGLOBAL block = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
  ASSERT_GE(GlobalSize(block), 11u);
  const char* bytes = static_cast<const char*>(GlobalLock(block));
  // The bound stops the scan at the block's end if no zero follows the data.
  EXPECT_EQ(std::string(bytes, strnlen(bytes, GlobalSize(block))), "hello world");
  GlobalUnlock(block);

  // Cut to 5: the rest reads as nothing and the bytes beyond are zero again.
  ULARGE_INTEGER five{};
  five.QuadPart = 5;
  ASSERT_EQ(s->SetSize(five), S_OK);
  ASSERT_EQ(s->Seek(At(0), STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "hello");
  ASSERT_EQ(GetHGlobalFromStream(s, &block), S_OK);
  bytes = static_cast<const char*>(GlobalLock(block));
  EXPECT_EQ(std::string(bytes, strnlen(bytes, GlobalSize(block))), "hello");
  GlobalUnlock(block);
  EXPECT_EQ(s->Release(), 0u);
}

TEST(MemoryStream, OnAGivenBlockThatOutlivesTheStream) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(block), "abc", 3);
  GlobalUnlock(block);
  IStream* s = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(block, FALSE, &s), S_OK);
  char buf[8];
  ULONG n = 0;
  ASSERT_EQ(s->Read(buf, sizeof buf, &n), S_OK);
  EXPECT_EQ(std::string(buf, n), "abc");
  // The read left the position at 3, so this appends and the block must grow.
  ASSERT_EQ(s->Write("d", 1, &n), S_OK);
  HGLOBAL now = nullptr;
  // Asked before Release, while the stream exists; growing may have changed the handle, so this
  // one is freed, not the original.
  ASSERT_EQ(GetHGlobalFromStream(s, &now), S_OK);
  s->Release();
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(now)), 4), "abcd");
  GlobalUnlock(now);
  EXPECT_EQ(GlobalFree(now), nullptr);
}

}  // namespace
