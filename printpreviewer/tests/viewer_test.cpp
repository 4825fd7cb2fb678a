// The viewer module as its callers use it: the three exports, the info
// file the print processor writes, the answer, the clean-up of the page
// bitmaps, and what the windows show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/previewparams.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "printpreviewer/previewer.h"
#include "printpreviewer/viewerwindows.h"
#include "testsupport/png_reader.h"
#include "testsupport/system_folder.h"

namespace {

// Drives the print preview viewer from outside, the way a print job would, and checks what it
// answers, deletes and shows. A test first calls PrepareJob, which fills the block handed to the
// module, builds the matching file contents in memory and creates the info file empty;
// WriteInfoFile and WriteBitmaps then supply the data the viewer waits for. The started viewer
// runs on its own thread, so tests find its frame by thread id, poll until the title or status
// text changes, send menu commands and read the answer from the shared block. The later fixtures
// build on this one to save pictures, inspect the canvas and check zoom and page steps, and a last
// test checks the ruler's thinning rules by plain function calls.
typedef BOOL(WINAPI* PFN_Display)(CCVPreviewParams*);

// A 24-bit bottom-up page bitmap of one colour with a black band across its
// top quarter, written from the format.
std::vector<BYTE> PageBmp(int width, int height, BYTE b, BYTE g, BYTE r) {
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 408 gives 1224, which needs no
  // padding, while a width of 1 gives 3 bytes rounded up to 4.
  const int stride = (width * 3 + 3) & ~3;
  std::vector<BYTE> f(54 + static_cast<size_t>(stride) * height, 0);
  // Copied bytewise because header fields such as the one at offset 2 are not aligned for a 32-bit
  // store.
  auto put32 = [&](size_t at, uint32_t v) { memcpy(&f[at], &v, 4); };
  f[0] = 'B';
  f[1] = 'M';
  put32(2, static_cast<uint32_t>(f.size()));
  // The pixels start after the 14-byte file header and the 40-byte info header; a 24-bit bitmap
  // needs no palette between them.
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(width));
  put32(22, static_cast<uint32_t>(height));
  // Planes and depth are 16-bit fields; setting the low byte is enough because the buffer was
  // filled with zeros.
  f[26] = 1;
  f[28] = 24;
  for (int row = 0; row < height; ++row) {
    // With 528 rows the band covers rows 396 to 527 of the file, the upper 132 rows of the
    // picture.
    const bool band = row >= height * 3 / 4;  // bottom-up: the last rows are the top
    for (int x = 0; x < width; ++x) {
      BYTE* p = &f[54 + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * 3];
      p[0] = band ? 0 : b;
      p[1] = band ? 0 : g;
      p[2] = band ? 0 : r;
    }
  }
  return f;
}

// Replaces the file's whole contents. Sharing for read and write lets the viewer, which may be
// polling the same file from another thread, open it meanwhile. A size of 0 creates or empties the
// file without touching `data`, so null is accepted there; a short write counts as failure.
bool WriteWinFile(const std::u16string& path, const void* data, size_t size) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  BOOL ok = size == 0 || WriteFile(h, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(h);
  return ok && written == size;
}

// True for folders as well as files; a failed attribute lookup counts as not existing.
bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Polls every 10 ms, so the default limit means 1000 tries. Time spent inside `done` is not
// counted, and the real wait can be longer. The last call after the loop catches a condition that
// came true during the final sleep; with a limit below 10 ms it is the one check made.
template <typename F>
bool WaitFor(F done, int ms = 10000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

// The members are public because the damage table further down reaches them through a plain
// ViewerTest pointer from within a derived test class, which protected access would not allow. Two
// copies of the parameters are kept apart: block_ is what the module receives, file_ is what goes
// into the info file.
class ViewerTest : public cvxtest::SystemFolderTest {
 public:
  void SetUp() override {
    // The base fixture is set up before the module is loaded and taken down after it is freed, so
    // both steps run within its lifetime.
    SystemFolderTest::SetUp();
    module_ = LoadLibraryW(cvx::base::WindowsPath(CVX_PREVIEW_MODULE).c_str());
    ASSERT_NE(module_, nullptr);
    display_ = reinterpret_cast<PFN_Display>(GetProcAddress(module_, "BDisplayCVPrintPreview"));
    qkd_ = reinterpret_cast<PFN_Display>(GetProcAddress(module_, "BDisplayCVPrintPreviewQKD"));
    load_ = reinterpret_cast<PFN_Display>(GetProcAddress(module_, "BLoadPreviewPages"));
    // A failed assertion here makes the framework skip the test body, so tests can call the three
    // pointers without checking them.
    ASSERT_TRUE(display_ && qkd_ && load_);
    WCHAR dir[MAX_PATH];
    // GetTempPathW returns the length without the terminator, which becomes the string's length.
    // The path ends in a backslash, so file names are appended directly.
    temp_ = std::u16string(dir, GetTempPathW(MAX_PATH, dir));
    block_ = std::make_unique<CCVPreviewParams>();
    memset(static_cast<void*>(block_.get()), 0, sizeof *block_);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the module may never have been loaded.
    if (module_) FreeLibrary(module_);
    SystemFolderTest::TearDown();
  }

  // The block as the print processor starts the viewer with it, and the
  // info file it writes (empty when `records` < 0).
  void PrepareJob(int records, int copies, bool compact = false, int jobId = 17) {
    CCVPreviewParams& b = *block_;
    b.dwJobId = static_cast<DWORD>(jobId);
    lstrcpynW(b.szPrinterName, u"CVX Office", 256);
    lstrcpynW(b.szDocumentName, u"Quarterly report", 256);
    lstrcpynW(b.szPaperName, u"Letter", 100);
    // The name is fixed and does not follow `jobId`; the bitmaps' names do.
    info_ = temp_ + u"PreviewInfo_[Job0017].txt";
    lstrcpynW(b.szInfoFile, info_.c_str(), 256);
    b.bCompactFrame = compact ? 1 : 0;
    lstrcpynW(b.szStringModule, stringModule_.c_str(), 256);
    // From here on the values go into file_ alone. A test can therefore tell that the viewer read
    // the file: the sheet count in block_ is still what it was before, until the reader fills it
    // in. In tests that loop, block_ is not zeroed again between passes, so fields not set above
    // keep their earlier values.
    file_ = b;
    // A negative record count becomes 0 here and for the buffer below, since the field is
    // unsigned.
    file_.dwSheetCount = static_cast<DWORD>(std::max(records, 0));
    file_.iCopies = copies;
    file_.iCollate = 1;
    file_.iDuplex = 1;
    file_.iColor = 2;
    file_.iPagesPerSide = 1;
    file_.iConstant100 = 100;
    file_.iScalePercent = 100;
    file_.iPreviewDpi = 48;
    for (int& id : file_.aiSettingsStrings) id = -1;
    file_.aiSettingsStrings[8] = 0;
    recordBytes_.assign(static_cast<size_t>(std::max(records, 0)) * sizeof(CCVPreviewPageRecord), 0);
    for (int i = 0; i < records; ++i) {
      CCVPreviewPageRecord r{};
      // 8.5 by 11 inches at 48 dpi: 8.5 * 48 = 408 and 11 * 48 = 528, the same size as the bitmaps
      // WriteBitmaps makes.
      r.fSheetWidth = 408;  // letter at 48 dpi
      r.fSheetHeight = 528;
      r.iOrientation = 1;
      // Stands for a pointer from the writer's own memory: non-null when another record follows,
      // but useless as an address. A reader that followed it instead of relinking the records
      // would crash.
      r.pNext = i + 1 < records ? reinterpret_cast<CCVPreviewPageRecord*>(0x1000) : nullptr;
      memcpy(&recordBytes_[static_cast<size_t>(i) * sizeof r], &r, sizeof r);
    }
    ASSERT_TRUE(WriteWinFile(info_, nullptr, 0)) << "the processor creates the file empty";
  }
  // The file is the parameter block with the records directly behind it, without a gap. Tests may
  // change file_ between PrepareJob and this call to write a count that does not match the
  // records.
  void WriteInfoFile() {
    std::vector<BYTE> bytes(sizeof file_);
    memcpy(bytes.data(), &file_, sizeof file_);
    bytes.insert(bytes.end(), recordBytes_.begin(), recordBytes_.end());
    ASSERT_TRUE(WriteWinFile(info_, bytes.data(), bytes.size()));
  }
  std::u16string BitmapPath(int jobId, int page) {
    WCHAR name[64];
    // Job 17, page 1 gives "[j0017]-[p01].bmp"; pages count from 1.
    wsprintfW(name, u"[j%04d]-[p%02d].bmp", jobId, page);
    return temp_ + name;
  }
  // `count` is independent of the job's sheets, so a test can leave extra files lying about. The
  // four colours, given as blue, green, red, repeat from page 5 on.
  void WriteBitmaps(int count, int jobId = 17) {
    static const BYTE colours[][3] = {{200, 80, 40}, {40, 160, 60}, {30, 60, 200}, {180, 180, 40}};
    for (int p = 1; p <= count; ++p) {
      const BYTE* c = colours[(p - 1) % 4];
      const auto bmp = PageBmp(408, 528, c[0], c[1], c[2]);
      ASSERT_TRUE(WriteWinFile(BitmapPath(jobId, p), bmp.data(), bmp.size()));
    }
  }
  // Gives the first top-level window of the thread whose class name begins with "Preview_", or
  // null while there is none. The callback has no captures, so the result travels through the
  // LPARAM; returning FALSE ends the enumeration.
  static HWND FrameOf(DWORD threadId) {
    HWND found = nullptr;
    EnumThreadWindows(
        threadId,
        [](HWND h, LPARAM p) -> BOOL {
          WCHAR cls[64] = {};
          GetClassNameW(h, cls, 64);
          if (std::u16string(cls).rfind(u"Preview_", 0) == 0) {
            *reinterpret_cast<HWND*>(p) = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
  }
  static std::u16string Title(HWND h) {
    WCHAR text[300] = {};
    GetWindowTextW(h, text, 300);
    return text;
  }
  // Part 0 holds the page number or the loader's message, part 1 the zoom. Gives an empty string
  // when the frame has no status bar, so it can be polled while the window is still being built.
  static std::u16string StatusText(HWND frame, int part = 0) {
    HWND bar = FindWindowExW(frame, nullptr, STATUSCLASSNAMEW, nullptr);
    WCHAR text[256] = {};
    if (bar) SendMessageW(bar, SB_GETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // Once the pages are in: the title names the printer and the document.
  static bool PagesShown(HWND h) { return Title(h) == u"CVX Office - Quarterly report"; }

  HMODULE module_ = nullptr;
  PFN_Display display_ = nullptr, qkd_ = nullptr, load_ = nullptr;
  std::u16string temp_, info_;
  std::u16string stringModule_;  // none: every text is the built-in English one
  std::unique_ptr<CCVPreviewParams> block_;
  CCVPreviewParams file_{};
  std::vector<BYTE> recordBytes_;
};

TEST_F(ViewerTest, NullBlocksAreRefused) {
  EXPECT_FALSE(display_(nullptr));
  EXPECT_FALSE(qkd_(nullptr));
  EXPECT_FALSE(load_(nullptr));
}

// Three sheets in two copies make 3 * 2 = 6 page bitmaps, which is why files 1 to 6 must go and
// file 7 must stay.
TEST_F(ViewerTest, PrintAnswersOneAndDeletesTheJobsBitmaps) {
  PrepareJob(3, 2);
  WriteInfoFile();
  WriteBitmaps(7);  // one more than the job's: it stays
  ASSERT_TRUE(display_(block_.get()));
  EXPECT_EQ(block_->iAnswer, 1) << "set before the viewer runs";
  ASSERT_NE(block_->hViewerThread, nullptr);
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FrameOf(block_->dwViewerThreadId)) != nullptr; }));
  // The loaded count is read only once the title shows that the pages are in; the frame exists
  // earlier than that.
  ASSERT_TRUE(WaitFor([&] { return PagesShown(frame); }));
  EXPECT_EQ(block_->dwPagesLoaded, 1u);
  SendMessageW(frame, WM_COMMAND, 38, 0);  // File > Print
  // The files are checked straight after this call, without waiting on the thread handle, so the
  // clean-up has to be finished by the time it returns.
  EXPECT_EQ(load_(block_.get()), 1);
  for (int p = 1; p <= 6; ++p) EXPECT_FALSE(Exists(BitmapPath(17, p))) << p;
  EXPECT_TRUE(Exists(BitmapPath(17, 7)));
  CloseHandle(block_->hViewerThread);
}

// This export returns only when the viewer has ended, so it runs on a helper thread while the test
// operates the frame. Each way of ending is tried with a fresh job.
TEST_F(ViewerTest, TheSynchronousViewerAnswersAndLeavesTheCallersBlockAlone) {
  struct Ending {
    const char* name;
    std::function<void(HWND)> end;
    int answer;
  };
  const std::vector<Ending> endings = {
      {"Print", [](HWND h) { SendMessageW(h, WM_COMMAND, 38, 0); }, 1},
      {"Cancel Printing", [](HWND h) { SendMessageW(h, WM_COMMAND, 35, 0); }, 0},
      {"Exit", [](HWND h) { SendMessageW(h, WM_COMMAND, 44, 0); }, 0},
      {"the close box", [](HWND h) { PostMessageW(h, WM_CLOSE, 0, 0); }, 0},
  };
  for (const auto& e : endings) {
    SCOPED_TRACE(e.name);
    PrepareJob(1, 1);
    WriteInfoFile();
    WriteBitmaps(1);
    // Taken before the call, to show afterwards that neither the answer nor the thread fields were
    // written into the caller's block; the answer comes back as the return value.
    const CCVPreviewParams before = *block_;
    std::atomic<DWORD> thread{0};
    // -1 is no possible answer here, so it cannot be mistaken for Cancel's 0.
    std::atomic<int> answer{-1};
    std::thread viewer([&] {
      thread = GetCurrentThreadId();
      answer = qkd_(block_.get());
    });
    HWND frame = nullptr;
    // The frame belongs to the thread that called the export. Until that thread has stored its id,
    // `thread` is 0 and the search is not tried.
    ASSERT_TRUE(WaitFor([&] { return thread && (frame = FrameOf(thread)) != nullptr && PagesShown(frame); }));
    e.end(frame);
    viewer.join();
    EXPECT_EQ(answer, e.answer);
    EXPECT_EQ(memcmp(&before, block_.get(), sizeof before), 0);
  }
}

TEST_F(ViewerTest, ACloseBeforeTheInfoFileIsReadIsIgnored) {
  PrepareJob(2, 1);  // the file stays empty for now
  WriteBitmaps(2);
  ASSERT_TRUE(display_(block_.get()));
  HWND frame = nullptr;
  ASSERT_TRUE(WaitFor([&] { return (frame = FrameOf(block_->dwViewerThreadId)) != nullptr; }));
  // Posted, not sent, so that the viewer's own message loop picks it up.
  PostMessageW(frame, WM_CLOSE, 0, 0);
  // Posted messages come in order: once the title changes, the close has
  // been read.
  static const char16_t kMarker[] = u"marker";
  // A posted message carries just the pointer and is handled after this call has returned, so the
  // text has to stay alive; hence the static array.
  PostMessageW(frame, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(kMarker));
  // Also stops waiting if the window is gone, so a wrongly accepted close fails at the next check
  // and not after the full time limit.
  ASSERT_TRUE(WaitFor([&] { return !IsWindow(frame) || Title(frame) == kMarker; }));
  EXPECT_TRUE(IsWindow(frame));
  EXPECT_EQ(block_->dwPagesLoaded, 0u);
  WriteInfoFile();
  // The loader replaces the marker with the real title when the pages arrive.
  ASSERT_TRUE(WaitFor([&] { return PagesShown(frame); }));
  PostMessageW(frame, WM_CLOSE, 0, 0);  // now it closes, answering Cancel
  // The answer and the deleted files are looked at only after the thread has ended.
  EXPECT_EQ(WaitForSingleObject(block_->hViewerThread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(block_->iAnswer, 0);
  EXPECT_FALSE(Exists(BitmapPath(17, 1)));
  CloseHandle(block_->hViewerThread);
}

TEST_F(ViewerTest, AJobWithoutPagesCanOnlyBeCancelled) {
  // The two frames differ in the command that cancels: 35 in the full one, 2 in the compact one.
  for (bool compact : {false, true}) {
    SCOPED_TRACE(compact ? "compact frame" : "full frame");
    PrepareJob(0, 1, compact);
    WriteInfoFile();
    WriteBitmaps(1);
    ASSERT_TRUE(display_(block_.get()));
    HWND frame = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (frame = FrameOf(block_->dwViewerThreadId)) != nullptr; }));
    // The loader gives up and the frame tells so; the job's bitmaps stay.
    ASSERT_TRUE(WaitFor([&] { return StatusText(frame) == u"The preview pages could not be read."; }));
    // The frame must take input although nothing was loaded, or the user could not cancel.
    EXPECT_TRUE(IsWindowEnabled(frame));
    SendMessageW(frame, WM_COMMAND, compact ? 2 : 35, 0);
    EXPECT_EQ(WaitForSingleObject(block_->hViewerThread, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(block_->iAnswer, 0);
    EXPECT_EQ(block_->dwPagesLoaded, 0u);
    EXPECT_TRUE(Exists(BitmapPath(17, 1)));
    CloseHandle(block_->hViewerThread);
  }
}

// ------------------------------------------------------------ info file

TEST_F(ViewerTest, TheInfoFileIsReadOnceItIsWritten) {
  PrepareJob(3, 1);
  // These values are set after PrepareJob copied the block into file_, so the file holds other
  // ones. A reader that overwrote the whole block with the file's would lose them. The handle is
  // never used as one, just compared.
  block_->hViewerThread = reinterpret_cast<HANDLE>(0x55);
  block_->dwViewerThreadId = 77;
  block_->iAnswer = 1;
  std::thread writer([&] {
    // Long enough for the reader to meet the empty file first and have to poll for its contents.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WriteInfoFile();
  });
  EXPECT_TRUE(cvx::preview::BReadPreviewInfoFile(block_.get(), nullptr));
  writer.join();
  EXPECT_EQ(block_->dwSheetCount, 3u);
  EXPECT_EQ(block_->iPreviewDpi, 48);
  EXPECT_EQ(block_->hViewerThread, reinterpret_cast<HANDLE>(0x55)) << "the caller's values stay";
  EXPECT_EQ(block_->dwViewerThreadId, 77u);
  EXPECT_EQ(block_->iAnswer, 1);
  // The records are linked in memory, whatever the file's links said.
  CCVPreviewPageRecord* r = block_->pPageList;
  ASSERT_NE(r, nullptr);
  // The records lie next to each other as one array, so the link of each must equal the address of
  // the following one, not the file's 0x1000.
  ASSERT_EQ(r->pNext, r + 1);
  ASSERT_EQ(r->pNext->pNext, r + 2);
  EXPECT_EQ(r->pNext->pNext->pNext, nullptr);
  EXPECT_EQ(r[2].fSheetHeight, 528.0f);
  // The reader allocated the list; the caller gives it back with this call.
  cvx::preview::VFreeRecordList(block_.get());
}

TEST_F(ViewerTest, DamagedInfoFilesEndInAnError) {
  struct Damage {
    const char* name;
    std::function<void(ViewerTest*)> make;
  };
  const std::vector<Damage> damages = {
      {"no file", [](ViewerTest* t) { DeleteFileW(t->info_.c_str()); }},
      {"half a block",
       [](ViewerTest* t) { ASSERT_TRUE(WriteWinFile(t->info_, &t->file_, sizeof t->file_ / 2)); }},
      {"records past the end",
       [](ViewerTest* t) {
         t->file_.dwSheetCount = 5;  // three records follow
         t->WriteInfoFile();
       }},
      {"too many records",
       [](ViewerTest* t) {
         // Even at 4 bytes a record this count comes to 2^32 bytes, so a size computed in 32 bits
         // would not hold it.
         t->file_.dwSheetCount = 0x40000000;
         t->WriteInfoFile();
       }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.name);
    // Undoes the previous entry's damage: it recreates the file, and resets file_ and its sheet
    // count to three records.
    PrepareJob(3, 1);
    d.make(this);
    const auto start = std::chrono::steady_clock::now();
    // Without a stop event the reader has to give up on its own, which is what the time check
    // below measures.
    EXPECT_FALSE(cvx::preview::BReadPreviewInfoFile(block_.get(), nullptr));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the bound for a file that stopped growing";
    EXPECT_EQ(block_->pPageList, nullptr);
  }
}

TEST_F(ViewerTest, AnInfoFileThatNeverFillsIsLeftWhenTheViewerEnds) {
  PrepareJob(2, 1);
  // Manual-reset and unset at first, so once set it stays set however often the reader looks at
  // it.
  HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> result{-1};
  std::thread reader([&] { result = cvx::preview::BReadPreviewInfoFile(block_.get(), stop); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The initial -1 is still there as long as the reader has not returned.
  EXPECT_EQ(result, -1) << "still polling";
  SetEvent(stop);
  reader.join();
  EXPECT_EQ(result, FALSE);
  CloseHandle(stop);
}

// ------------------------------------------------------------ pictures

class ViewerPictureTest : public ViewerTest {
 protected:
  // Runs the viewer on its thread, waits for the pages and gives the frame.
  HWND Show(bool compact, int records) {
    // Has to come before PrepareJob, which copies the name into the block. With it the windows
    // take their texts from the string module.
    stringModule_ = cvx::base::WindowsPath(CVX_STRINGS_MODULE);
    PrepareJob(records, 1, compact);
    WriteInfoFile();
    WriteBitmaps(records);
    if (!display_(block_.get())) return nullptr;
    HWND frame = nullptr;
    // A null result can mean that the viewer did not start or that the pages did not appear in
    // time.
    if (!WaitFor([&] { return (frame = FrameOf(block_->dwViewerThreadId)) != nullptr && PagesShown(frame); }))
      return nullptr;
    // Paints at once, so a picture taken next does not show an unpainted frame.
    UpdateWindow(frame);
    return frame;
  }
  // `cancel` is the frame's own cancel command, 35 or 2. Waiting for the thread makes the answer
  // in the block final; the handle is closed here and must not be used afterwards.
  void End(HWND frame, UINT cancel) {
    SendMessageW(frame, WM_COMMAND, cancel, 0);
    WaitForSingleObject(block_->hViewerThread, 10000);
    CloseHandle(block_->hViewerThread);
  }
  static std::string PicturePath(const std::string& name) {
    std::string dir = cvxtest::BuildDir() + "/pictures";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
  }
};

TEST_F(ViewerPictureTest, TheFullFrameShowsTheFirstSheet) {
  HWND frame = Show(false, 2);
  ASSERT_NE(frame, nullptr);
  const std::string png = PicturePath("preview-full-frame.png");
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(frame, png));
  // A rough check that a picture was written; its contents are not compared.
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  End(frame, 35);
  EXPECT_EQ(block_->iAnswer, 0);
}

TEST_F(ViewerPictureTest, TheCompactFrameShowsTheSettingsList) {
  HWND frame = Show(true, 2);
  ASSERT_NE(frame, nullptr);
  const std::string png = PicturePath("preview-compact-frame.png");
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(frame, png));
  EXPECT_GT(std::filesystem::file_size(png), 1000u);
  End(frame, 2);
  EXPECT_EQ(block_->iAnswer, 0);
}

// ------------------------------------------------------------ canvas

class ViewerCanvasTest : public ViewerPictureTest {
 protected:
  // EnumChildWindows also visits children of children, so the window need not be a direct child.
  // Gives the first whose class name begins with `prefix`, or null.
  static HWND Child(HWND parent, const std::u16string& prefix) {
    struct Find {
      std::u16string prefix;
      HWND found = nullptr;
    } find{prefix};
    EnumChildWindows(
        parent,
        [](HWND h, LPARAM p) -> BOOL {
          auto* f = reinterpret_cast<Find*>(p);
          WCHAR cls[64] = {};
          GetClassNameW(h, cls, 64);
          if (std::u16string(cls).rfind(f->prefix, 0) == 0) {
            f->found = h;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
  }
  // The canvas painted after a command; the status bar's zoom text.
  std::u16string After(HWND frame, UINT command) {
    // The command is sent, so it has been handled when this returns; the forced paint then runs
    // before the status text is read.
    SendMessageW(frame, WM_COMMAND, command, 0);
    UpdateWindow(Child(frame, u"Canvas_"));
    return StatusText(frame, 1);
  }
};

TEST_F(ViewerCanvasTest, ZoomStepsGiveTheirScaleOfThePreviewResolution) {
  HWND frame = Show(false, 3);  // pages at 48 dpi
  ASSERT_NE(frame, nullptr);
  // The combo box sits inside the toolbar, so the search goes through it.
  HWND zoomBox = Child(Child(frame, u"ToolbarWindow32"), u"ComboBox");
  ASSERT_NE(zoomBox, nullptr);
  struct Step {
    UINT command;
    const char16_t* zoom;
    int boxSelection;
  };
  // The scales follow from the pages' 48 dpi: 480 is ten times that and 24 half. A box selection
  // of -1 means that no entry of the zoom box matches the step.
  const std::vector<Step> steps = {
      {23, u"480 dpi", -1}, {24, u"240 dpi", -1}, {1, u"120 dpi", 1}, {26, u"60 dpi", -1},
      {27, u"48 dpi", -1},  {28, u"24 dpi", -1},  {29, u"12 dpi", -1}, {30, u"4 dpi", -1},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    EXPECT_EQ(After(frame, s.command), s.zoom);
    EXPECT_EQ(SendMessageW(zoomBox, CB_GETCURSEL, 0, 0), s.boxSelection);
  }
  // Whole page: the larger of the two fits, at the screen's resolution.
  HWND canvas = Child(frame, u"Canvas_");
  RECT rc;
  GetClientRect(canvas, &rc);
  HDC dc = GetDC(canvas);
  const int s = GetDeviceCaps(dc, LOGPIXELSY);
  ReleaseDC(canvas, dc);
  // The sheet's size at the screen's resolution: at 96 dpi it is 408 * 96 / 48 = 816 by 528 * 96 /
  // 48 = 1056 pixels.
  const int a = s * 408 / 48, b = s * 528 / 48;
  // The percentage at which the sheet fills the canvas less a scroll bar. With 408 usable pixels
  // and a sheet 816 wide this is 50, which at 96 dpi gives 50 * 96 / 100 = 48 dpi. Integer
  // division cuts off at both steps, so the order of the operations matters for the expected text.
  const int px = std::max<int>(rc.right - GetSystemMetrics(SM_CXHSCROLL), 1) * 100 / a;
  const int py = std::max<int>(rc.bottom - GetSystemMetrics(SM_CYVSCROLL), 1) * 100 / b;
  WCHAR expected[32];
  // The smaller percentage is taken, so that width and height both fit; page width below uses the
  // horizontal one alone.
  wsprintfW(expected, u"%d dpi", std::max(std::min(px, py) * s / 100, 1));
  EXPECT_EQ(After(frame, 0), expected);
  EXPECT_EQ(SendMessageW(zoomBox, CB_GETCURSEL, 0, 0), 0) << "\" Whole View\"";
  wsprintfW(expected, u"%d dpi", std::max(px * s / 100, 1));
  EXPECT_EQ(After(frame, 31), expected) << "page width";
  End(frame, 35);
}

TEST_F(ViewerCanvasTest, PageSteps) {
  HWND frame = Show(false, 3);
  ASSERT_NE(frame, nullptr);
  struct Step {
    UINT command;  // menu command, or a key with 0x10000 added
    const char16_t* status;
  };
  // The steps build on each other: each starts at the page where the one before it ended, so they
  // cannot be reordered freely.
  const std::vector<Step> steps = {
      {40, u"Page 2 of 3"},                    // next
      {41, u"Page 3 of 3"},                    // last
      {40, u"Page 3 of 3"},                    // next at the end stays
      {42, u"Page 1 of 3"},                    // first
      {39, u"Page 1 of 3"},                    // previous at the start stays
      {0x10000 | VK_NEXT, u"Page 2 of 3"},     // Page Down
      {0x10000 | VK_END, u"Page 3 of 3"},      // End
      {0x10000 | VK_HOME, u"Page 1 of 3"},     // Home
      {33, u"Page 1 of 3"},                    // two pages
      {40, u"Page 3 of 3"},                    // next moves two pages there
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.command);
    // The flag lies above the low 16 bits and is masked off to give the key code. Keys go to the
    // frame as key-up messages.
    if (s.command & 0x10000) SendMessageW(frame, WM_KEYUP, s.command & 0xFFFF, 0);
    else SendMessageW(frame, WM_COMMAND, s.command, 0);
    UpdateWindow(Child(frame, u"Canvas_"));
    EXPECT_EQ(StatusText(frame, 0), s.status);
  }
  End(frame, 35);
}

// At the whole-page zoom the sheet is shown smaller than its page: every
// line one pixel wide of the page stays in sight (a page of 45 upright
// lines, 8 pixels apart, shows 45 separate lines across the sheet).
TEST_F(ViewerCanvasTest, TheWholePageZoomKeepsLinesOnePixelWide) {
  HWND frame = Show(false, 1);
  ASSERT_NE(frame, nullptr);
  HWND canvas = Child(frame, u"Canvas_");
  ASSERT_NE(canvas, nullptr);
  // (the viewer reads the page's file at each paint)
  std::vector<BYTE> bmp = PageBmp(408, 528, 255, 255, 255);
  // The lines stand at x = 24, 32 and so on up to 24 + 8 * 44 = 376, inside the page's 408 pixels.
  const int stride = (408 * 3 + 3) & ~3, lines = 45;
  for (int row = 0; row < 528; ++row)
    for (int k = 0; k < lines; ++k) memset(&bmp[54 + size_t(row) * stride + size_t(24 + 8 * k) * 3], 0, 3);
  // Replaces the bitmap that Show wrote; the canvas must then be invalidated, or it would have no
  // reason to paint again.
  ASSERT_TRUE(WriteWinFile(BitmapPath(17, 1), bmp.data(), bmp.size()));
  InvalidateRect(canvas, nullptr, TRUE);
  const std::u16string zoom = After(frame, 0);
  // _wtoi reads the number in front of " dpi". At 48 or more no page pixels would be merged and
  // the test would prove nothing.
  ASSERT_LT(_wtoi(zoom.c_str()), 48) << "the sheet is made smaller";
  const std::string png = PicturePath("preview-thin-lines.png");
  ASSERT_TRUE(cvx::testing::SaveWindowPicture(canvas, png));
  cvxtest::PngPicture pic;
  std::string why;
  ASSERT_TRUE(cvxtest::ReadPng(png, &pic, &why)) << why;
  // Across the middle of the sheet, below the band at its top: the runs of
  // ink from the sheet's left outline to the canvas behind the sheet, the
  // lines' and the right outline's (with its shadow).
  const int y = pic.height / 2;
  // The canvas colour is taken at the left edge, which relies on the sheet not reaching it.
  const std::array<uint8_t, 3> behind = pic.at(0, y);
  int x = 0;
  while (x < pic.width && pic.at(x, y) == behind) ++x;  // the left outline
  int runs = 0;
  // The scan starts on the left outline, so that counts as a run already begun and is not added.
  bool inRun = true;
  for (++x; x < pic.width && pic.at(x, y) != behind; ++x) {
    const auto& p = pic.at(x, y);
    // One channel below 250 is enough, so a line that scaling has faded to light grey still
    // counts.
    const bool ink = std::min({p[0], p[1], p[2]}) < 250;
    // Counts just the step from paper to ink: white, grey, grey, white adds one run.
    runs += ink && !inRun;
    inRun = ink;
  }
  // The 45 lines and the right outline make 46; two lines merged or one lost would lower the
  // count.
  EXPECT_EQ(runs, lines + 1) << "zoom " << cvx::base::WideToUtf8(zoom);
  End(frame, 35);
}

TEST_F(ViewerCanvasTest, SaveAsWritesTheCurrentSheetAtThePreviewResolution) {
  HWND frame = Show(false, 2);
  ASSERT_NE(frame, nullptr);
  SendMessageW(frame, WM_COMMAND, 40, 0);  // the second sheet
  // The answer must be queued first, because the dialog opens and closes within the command sent
  // next.
  cvx::testing::PushFileDialogAnswer(std::u16string(u"C:\\saved.bmp"));
  SendMessageW(frame, WM_COMMAND, 36, 0);
  const auto dialogs = cvx::testing::FileDialogs();
  ASSERT_FALSE(dialogs.empty());
  const auto& d = dialogs.back();
  EXPECT_TRUE(d.save);
  EXPECT_EQ(d.title, u"Save Page 2 to Bitmap (48 dpi)");
  EXPECT_EQ(d.filter, (std::vector<std::u16string>{u"Image Files (*.bmp)", u"*.bmp"}));
  EXPECT_NE(d.flags & OFN_OVERWRITEPROMPT, 0u);
  std::ifstream in(cvx::base::NativePath(u"C:\\saved.bmp"), std::ios::binary);
  const std::vector<BYTE> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(f.size(), 54u);
  auto u32 = [&](size_t at) {
    uint32_t v;
    memcpy(&v, &f[at], 4);
    return v;
  };
  EXPECT_EQ(u32(18), 408u) << "one page pixel per pixel";
  EXPECT_EQ(u32(22), 528u);
  // Page 2 is green (red 60, green 160, blue 40) under a black band: with
  // black and white first, its colour is the third palette entry.
  EXPECT_EQ(f[28], 4) << "three colours fit in 4 bits";
  // The third entry starts 2 * 4 = 8 bytes into the palette. Read as a little-endian number its
  // bytes 0x28, 0xA0, 0x3C, 0 are blue 40, green 160 and red 60.
  EXPECT_EQ(u32(54 + 8), 0x003CA028u);
  End(frame, 35);
}

// Calls the ruler's rules directly, so neither the module nor a window is needed.
TEST(RulerTest, TicksAndNumbersThinOutAtSmallScales) {
  using cvx::preview::BRulerLabelShown;
  using cvx::preview::BRulerTickShown;
  struct Tick {
    int p, subdivisions;
    std::vector<int> shown;
  };
  // The rows sit on both sides of each limit. All ticks appear from 5 pixels per subdivision: 40 /
  // 8 and 50 / 10 both give 5, while 39 / 8 and 49 / 10 fall short.
  const std::vector<Tick> ticks = {
      {25, 8, {}},                                    // below 26 pixels per unit: none
      {26, 8, {0, 4, 8}},                             // the half-unit tick only
      {39, 8, {0, 4, 8}},
      {40, 8, {0, 1, 2, 3, 4, 5, 6, 7, 8}},           // 40 pixels per inch: all
      {49, 10, {0, 5, 10}},
      {50, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},   // 50 pixels per centimetre: all
  };
  for (const auto& t : ticks) {
    std::vector<int> shown;
    for (int i = 0; i <= t.subdivisions; ++i)
      if (BRulerTickShown(i, t.p, t.subdivisions)) shown.push_back(i);
    EXPECT_EQ(shown, t.shown) << t.p << " px per unit";
  }
  struct Label {
    int p;
    std::vector<int> shown;  // of units 0 to 6
  };
  // In these rows the numbers shown are at least 30 pixels apart: each one at 30, every second at
  // 29 (58 pixels), every third at 10 (30 pixels).
  const std::vector<Label> labels = {{30, {0, 1, 2, 3, 4, 5, 6}}, {29, {0, 2, 4, 6}}, {10, {0, 3, 6}}};
  for (const auto& l : labels) {
    std::vector<int> shown;
    for (int e = 0; e <= 6; ++e)
      if (BRulerLabelShown(e, l.p)) shown.push_back(e);
    EXPECT_EQ(shown, l.shown) << l.p << " px per unit";
  }
}

}  // namespace
