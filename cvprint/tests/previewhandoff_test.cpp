// The preview hand-off's arithmetic, its page-bitmap reader and its wait.
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "cvprint/previewhandoff.h"
#include "platform/base/paths.h"
#include "testsupport/sample_printer.h"

namespace {

using namespace cvx::cvprint;

// Checks the preview hand-off from its plain arithmetic up to its waiting. The resolution and
// sheet-count tests run tables of inputs through single functions. The file tests build small BMP
// files in memory, write them where PageBitmapPath points and let the page-bitmap reader and the
// blank-row scan work on them. The last test runs the wait for the viewer's answer with real
// events and a second thread that delivers the reply.
TEST(PreviewResolution, KeepsThePreviewNearItsPixelLimit) {
  struct Case {
    // Square inches. A megapixel counts 1048576 pixels here: with an even million, Letter would
    // give sqrt(25000000 / 93.5) = 517 and so 510 instead of 520.
    double area;
    int megapixels, quality, dpi;
  } cases[] = {
      {8.5 * 11, 25, 600, 520},   // Letter at 100 %: 10 x trunc(529 / 10)
      {8.5 * 11, 0, 600, 520},    // 0 means 25 megapixels
      {8.5 * 11, 25, 300, 300},   // never above the printing resolution
      {8.5 * 11, 25, 520, 520},
      {1e9, 25, 600, 10},         // at least 10
      {0, 25, 600, 600},          // no area: the printing resolution
      {11.69 * 16.54, 25, 1200, 360},  // A3: sqrt(26214400 / 193.35) = 368.2
  };
  for (const Case& c : cases)
    EXPECT_EQ(IPreviewResolution(c.area, c.megapixels, c.quality), c.dpi) << c.area << " " << c.quality;
}

TEST(PreviewSheetCount, BookletsPostersAndPagesPerSide) {
  // Every cell is switched on. The 2x2 poster still expects 3 x 4 = 12 sheets, so only the cells
  // of the grid may count, not all 25.
  LONG none[25];
  for (LONG& t : none) t = 1;
  // The 16 elements not listed are zero. Seven cells remain on, so 2 pages make 14 sheets.
  LONG seven[25] = {1, 1, 1, 1, 0, 1, 1, 1, 0};  // 3x3 with two cells off
  struct Case {
    const char* name;
    DWORD pages;
    BOOL booklet, poster;
    LONG grid;
    const LONG* tiles;
    // The 9-page booklet tells the booklet rule from plain division: 9 pages fill up to 12, a
    // multiple of four, and give 6 at two per side, where rounding up 9 / 2 would give 5.
    DWORD perSide, sheets;
  } cases[] = {
      {"9-page booklet", 9, TRUE, FALSE, 0, none, 2, 6},
      {"1-page booklet", 1, TRUE, FALSE, 0, none, 1, 1},
      {"4 per side", 9, FALSE, FALSE, 0, none, 4, 3},
      {"3x3 poster, 7 cells", 2, FALSE, TRUE, 1, seven, 1, 14},
      {"2x2 poster", 3, FALSE, TRUE, 0, none, 1, 12},
      {"plain", 5, FALSE, FALSE, 0, none, 1, 5},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DWPreviewSheetCount(c.pages, c.booklet, c.poster, c.grid, c.tiles, c.perSide), c.sheets) << c.name;
}

// A 24-bit BMP built from the format: 14-byte file header, 40-byte info
// header, rows padded to 4 bytes.
std::vector<BYTE> Bmp(LONG width, LONG height, const std::vector<bool>& contentRows) {
  // Rounds the row up to a multiple of four: 5 pixels take 15 bytes and a stride of 16, while 4
  // pixels take 12 and need no padding.
  const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
  // A negative height marks a BMP stored top row first; the number of rows is its absolute value.
  const uint32_t rows = static_cast<uint32_t>(height < 0 ? -height : height);
  // 0xFF makes all pixels white, and the padding too, so a row is blank unless it is marked below.
  std::vector<BYTE> b(54 + stride * rows, 0xFF);
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&b[at], &v, 4); };
  auto put16 = [&](size_t at, uint16_t v) { memcpy(&b[at], &v, 2); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(6, 0);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  put16(26, 1);
  put16(28, 24);
  put32(30, 0);
  put32(34, stride * rows);
  // The rest of the info header was filled with 0xFF as well and has to be cleared.
  for (size_t i = 38; i < 54; ++i) b[i] = 0;
  // One zero byte, the blue of the row's first pixel, is all that makes a content row. Rows beyond
  // the end of the list stay blank.
  for (uint32_t r = 0; r < rows && r < contentRows.size(); ++r)
    if (contentRows[r]) b[54 + r * stride] = 0;
  return b;
}

class PreviewFilesTest : public cvxtest::SystemFolderTest {
 protected:
  std::u16string Write(const std::vector<BYTE>& bytes, DWORD page = 1) {
    std::u16string path = PageBitmapPath(7, page);
    // The stream is a temporary, so the file is flushed and closed before the path is returned.
    // Writing to the same page again replaces the earlier file.
    std::ofstream(cvx::base::NativePath(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  bool Read(const std::vector<BYTE>& bytes, CVPAGEBITMAP* out) {
    std::u16string path = Write(bytes);
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    // The handle stays with the test, which closes it whatever the reader returns. The caller
    // looks at the bitmap's fields only after that.
    bool ok = BReadPageBitmap(f, out);
    CloseHandle(f);
    return ok;
  }
};

TEST_F(PreviewFilesTest, PageBitmapsAreCheckedBeforeTheyAreRead) {
  // Takes the file by value, so each case patches its own copy and differs from the good file in
  // one place.
  auto with = [](std::vector<BYTE> b, size_t at, std::vector<BYTE> bytes) {
    memcpy(&b[at], bytes.data(), bytes.size());
    return b;
  };
  // Three rows of 16 bytes after 54 header bytes, 102 in all. Two cases are aimed at 32-bit
  // overflow: the huge height 0x10000000 times 16 wraps to 0, and the pixel offset 0xFFFFFFF0 plus
  // 48 wraps to 32. The truncated file lacks just one padding byte and must still be refused.
  const std::vector<BYTE> good = Bmp(5, -3, {});
  struct Case {
    const char* name;
    std::vector<BYTE> bytes;
    bool ok;
  } cases[] = {
      {"good", good, true},
      {"not BM", with(good, 0, {'B', 'A'}), false},
      {"core header", with(good, 14, {12, 0, 0, 0}), false},
      {"32 bits", with(good, 28, {32, 0}), false},
      {"compressed", with(good, 30, {1, 0, 0, 0}), false},
      {"zero width", with(good, 18, {0, 0, 0, 0}), false},
      {"negative width", with(good, 18, {0xFF, 0xFF, 0xFF, 0xFF}), false},
      {"height INT_MIN", with(good, 22, {0, 0, 0, 0x80}), false},
      {"huge height", with(good, 22, {0, 0, 0, 0x10}), false},
      {"pixels past the end", with(good, 10, {0xF0, 0xFF, 0xFF, 0xFF}), false},
      {"truncated rows", std::vector<BYTE>(good.begin(), good.end() - 1), false},
      {"header only", std::vector<BYTE>(good.begin(), good.begin() + 20), false},
  };
  for (const Case& c : cases) {
    CVPAGEBITMAP bmp;
    EXPECT_EQ(Read(c.bytes, &bmp), c.ok) << c.name;
    // The fields are compared only after a successful read. The height is expected with its sign,
    // so the row order remains known.
    if (c.ok) {
      EXPECT_EQ(bmp.lWidth, 5);
      EXPECT_EQ(bmp.lHeight, -3);
      EXPECT_EQ(bmp.qwStride, 16u);
    }
  }
}

TEST_F(PreviewFilesTest, BlankRowScanFindsTheContentRows) {
  // Rows in file order; rows 2 and 3 (from 0) hold content.
  std::vector<bool> rows = {false, false, true, true, false, false};
  std::u16string path = Write(Bmp(4, 6, rows));
  struct Case {
    BOOL bottomUp;
    LONG pdl;
    // The height is last less first in all three cases: 5 - 3, 4 - 2 and 6 - 1. The range
    // therefore reaches one row past the content, above it in the first case and before it in the
    // second.
    LONG first, last, height;
  } cases[] = {
      // Bottom-up: file rows are numbered 6 down to 1; content rows 4 and 3.
      {TRUE, CV_PDL_PCL5, 3, 5, 2},
      // PDL 6: numbered 1 up; content rows 3 and 4; blank row 2 before them.
      {FALSE, CV_PDL_PCL3GUI, 2, 4, 2},
      // Otherwise the whole page.
      {FALSE, CV_PDL_PCL5, 1, 6, 5},
  };
  for (const Case& c : cases) {
    CVROWSCAN scan;
    ASSERT_TRUE(BScanBlankRows(path, c.bottomUp, c.pdl, &scan));
    EXPECT_EQ(scan.lFirst, c.first);
    EXPECT_EQ(scan.lLast, c.last);
    EXPECT_EQ(scan.lHeight, c.height);
  }
  CVROWSCAN scan;
  // Page 99 is not written by any test here, so this is the case of a missing file.
  EXPECT_FALSE(BScanBlankRows(PageBitmapPath(7, 99), TRUE, 1, &scan));
}

TEST(PreviewAnswer, TheWaitEndsOnAnswerCancelOrBound) {
  struct Case {
    const char* name;
    const char16_t* reply;  // null: none
    bool cancel;
    BOOL print;
  } cases[] = {
      {"OK", u"<CustomUI>OK</CustomUI>", false, TRUE},
      {"Cancel", u"<CustomUI>Cancel</CustomUI>", false, FALSE},
      {"cancelled job", nullptr, true, FALSE},
      {"no answer", nullptr, false, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An auto-reset event stays signalled until a wait takes it, so a signal that comes before the
    // wait begins is not lost.
    HANDLE reply = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* cb = new CCVAsyncUICallback(reply, nullptr);
    std::thread answer;
    if (c.reply) {
      answer = std::thread([&] {
        // Lives on the answering thread's stack, so its reference counts are fixed numbers and
        // nothing is ever deleted. The callback must be done with it when OnEventNotify returns.
        struct Text final : IPrintAsyncNotifyDataObject {
          std::u16string t;
          STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
          STDMETHODIMP_(ULONG) AddRef() override { return 2; }
          STDMETHODIMP_(ULONG) Release() override { return 1; }
          // Lends out the string's own buffer, with its length in bytes and no terminator: the OK
          // reply has 23 characters and gives 46.
          STDMETHODIMP AcquireData(BYTE** d, ULONG* n, PrintAsyncNotificationType** ty) override {
            *d = reinterpret_cast<BYTE*>(t.data());
            *n = static_cast<ULONG>(t.size() * 2);
            *ty = nullptr;
            return S_OK;
          }
          STDMETHODIMP ReleaseData() override { return S_OK; }
        } data;
        data.t = c.reply;
        cb->OnEventNotify(nullptr, &data);
      });
    }
    // Set before the wait starts, so the wait has to notice a cancel that has already happened.
    if (c.cancel) SetEvent(cancel);
    // The bound is what ends a wait without answer or cancel.
    const DWORD bound = c.reply || c.cancel ? INFINITE : 100;
    EXPECT_EQ(CCVPreviewHandoff::BWaitForAnswer(cb, cancel, bound), c.print);
    // The thread still uses the callback, so it has to finish before the reference is released.
    // The events are closed last, since the callback was given the reply handle.
    if (answer.joinable()) answer.join();
    cb->Release();
    CloseHandle(reply);
    CloseHandle(cancel);
  }
}

}  // namespace
