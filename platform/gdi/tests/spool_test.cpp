// Printing through GDI into a job's EMF spool file, and the print
// processor's spool functions on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <uemf.h>

#include "platform/base/error.h"
#include "platform/gdi/emfspool.h"
#include "platform/gdi/printdevice.h"
#include "platform/gdi/wingdi.h"
#include "platform/spooler/jobs.h"
#include "testsupport/canvas.h"
#include "testsupport/sample_printer.h"

namespace {

using cvxtest::kSamplePrinter;

// Prints through a printer DC into a spool job, then checks the outcome from two sides: the bytes
// of the spool file and the pages played back from it. Many tests start from PrintThreePages,
// whose job number leads through GetJobInfo to the file on disk and through DataName to the name
// that GdiGetSpoolFileHandle opens. Playback runs in a fixed order: start the document, start a
// page, play it, end the page, end the document, with a reset of the DC coming before the page
// starts. What reaches the device is read from RecordedDocuments or from TakingDevice. The
// recorded documents and the device factory outlive a handle, so tests clear or reset them around
// a playback.
DEVMODEW Devmode(short orientation) {
  DEVMODEW dm{};
  const char16_t* name = u"CVX Office";
  // The structure starts zeroed, so the name needs no terminator of its own.
  for (int i = 0; name[i]; ++i) dm.dmDeviceName[i] = name[i];
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION;
  dm.dmOrientation = orientation;
  dm.dmPaperSize = DMPAPER_LETTER;
  // Three copies rather than one, so that the tests reading the count back can tell it from the
  // default of 1.
  dm.dmCopies = 3;
  // At 600 dpi letter paper is 8.5 * 600 = 5100 by 11 * 600 = 6600 pixels, the sizes
  // PrintThreePages expects.
  dm.dmPrintQuality = 600;
  dm.dmYResolution = 600;
  return dm;
}

// Reads a 32-bit value in the machine's byte order. It copies the bytes because an offset into a
// file need not be aligned; the caller must see to it that off + 4 lies within the buffer.
uint32_t U32(const std::vector<uint8_t>& b, size_t off) {
  uint32_t v;
  memcpy(&v, &b[off], 4);
  return v;
}

// Text of the EXTTEXTOUTW records of a page metafile.
std::u16string PageText(const std::vector<uint8_t>& emf) {
  std::u16string out;
  for (size_t off = 0; off + 8 <= emf.size();) {
    uint32_t type = U32(emf, off), n = U32(emf, off + 4);
    // A size below 8 cannot hold the record's own type and size, and a size of 0 would keep the
    // loop on the same record for good; a record running past the end stops the walk too.
    if (n < 8 || off + n > emf.size()) break;
    if (type == U_EMR_EXTTEXTOUTW) {
      // The character count is at byte 44 of the record and the string's offset at 48; that offset
      // counts from the start of the record, hence off + at below.
      uint32_t count = U32(emf, off + 44), at = U32(emf, off + 48);
      for (uint32_t i = 0; i < count; ++i) {
        char16_t c;
        memcpy(&c, &emf[off + at + 2 * i], 2);
        out.push_back(c);
      }
    }
    off += n;
  }
  // Strings of several records are joined without a separator, so a page holding one TextOutW call
  // gives exactly that call's text.
  return out;
}

// Fixture of the spool tests: the base class supplies the sample printer and the directory root_,
// and this class adds a standard job to look at.
class SpoolTest : public cvxtest::SamplePrinterTest {
 protected:
  static constexpr const char16_t* kPrinter = kSamplePrinter;
  // Prints three pages through a printer DC; page 2 is landscape.
  DWORD PrintThreePages() {
    DEVMODEW portrait = Devmode(DMORIENT_PORTRAIT), landscape = Devmode(DMORIENT_LANDSCAPE);
    HDC dc = CreateDCW(nullptr, kPrinter, nullptr, &portrait);
    EXPECT_NE(dc, nullptr) << GetLastError();
    // EXPECT_NE does not leave the function, so a missing DC is turned into job 0, which the
    // callers' ASSERT_GT(job, 0u) catches.
    if (!dc) return 0;
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 5100);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 6600);
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 100);
    // 5100 pixels of paper less 100 at the left and 100 at the right leave 4900 printable.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4900);
    // The name "Doc" and the missing output name show up again in the spool file's header, which
    // SpoolFileLayout checks byte by byte.
    DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
    int job = StartDocW(dc, &di);
    EXPECT_GT(job, 0) << GetLastError();
    for (int page = 1; page <= 3; ++page) {
      if (page == 2) {
        // The reset has to fall between pages, before StartPage. It keeps the same DC handle and
        // swaps the paper's sides, so the width becomes 6600.
        EXPECT_EQ(ResetDCW(dc, &landscape), dc);
        EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 6600);
      }
      if (page == 3) {
        // Back to portrait, so that page 3 differs from the page before it and a mix-up of current
        // and previous DEVMODE would show.
        EXPECT_EQ(ResetDCW(dc, &portrait), dc);
      }
      EXPECT_GT(StartPage(dc), 0);
      // One digit is built from the page number, which holds for pages 1 to 9.
      std::u16string text = u"Page " + std::u16string(1, (char16_t)(u'0' + page));
      TextOutW(dc, 300, 300, text.data(), (int)text.size());
      Rectangle(dc, 200, 200, 2000, 1000);
      EXPECT_GT(EndPage(dc), 0);
    }
    EXPECT_GT(EndDoc(dc), 0);
    DeleteDC(dc);
    return (DWORD)job;
  }
  // Builds the name of a spooled job, for job 7 the printer's name followed by ", Job 7". The
  // digits are ASCII, so widening them one by one gives valid UTF-16.
  std::u16string DataName(DWORD job) {
    std::string n = std::to_string(job);
    return std::u16string(kPrinter) + u", Job " + std::u16string(n.begin(), n.end());
  }
};

TEST_F(SpoolTest, ThreePagesWithALandscapeSecondPage) {
  DWORD job = PrintThreePages();
  ASSERT_GT(job, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  EXPECT_EQ(info.datatype, u"NT EMF 1.008");
  // EndDoc has closed the job, so its file is complete before it is opened for reading.
  EXPECT_FALSE(info.open);

  // Held in strings of their own because the spool functions take pointers to non-const
  // characters.
  std::u16string printer = kPrinter, data = DataName(job);
  DEVMODEW jobDm = Devmode(DMORIENT_PORTRAIT);
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), &jobDm, data.data());
  ASSERT_NE(hs, nullptr) << GetLastError();
  EXPECT_EQ(GdiGetPageCount(hs), 3u);
  PDEVMODEW cur = nullptr, last = nullptr;
  ASSERT_TRUE(GdiGetDevmodeForPage(hs, 1, &cur, &last));
  EXPECT_EQ(cur->dmOrientation, DMORIENT_PORTRAIT);
  // Page 1 has no page before it, so the previous DEVMODE comes back null; for later pages it is
  // that of the page before.
  EXPECT_EQ(last, nullptr);
  ASSERT_TRUE(GdiGetDevmodeForPage(hs, 2, &cur, &last));
  EXPECT_EQ(cur->dmOrientation, DMORIENT_LANDSCAPE);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->dmOrientation, DMORIENT_PORTRAIT);
  ASSERT_TRUE(GdiGetDevmodeForPage(hs, 3, &cur, &last));
  EXPECT_EQ(cur->dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(last->dmOrientation, DMORIENT_LANDSCAPE);
  DWORD type = 0;
  EXPECT_NE(GdiGetPageHandle(hs, 3, &type), nullptr);
  EXPECT_EQ(type, (DWORD)EMF_PP_NORMAL);
  // Cleared first, so that the error read afterwards must come from asking for page 4 of 3.
  SetLastError(0);
  EXPECT_EQ(GdiGetPageHandle(hs, 4, &type), nullptr);
  EXPECT_EQ(GetLastError(), 259u);

  // play every page as a print processor does
  cvx::gdi::ClearRecordedDocuments();
  HDC dc = GdiGetDC(hs);
  ASSERT_NE(dc, nullptr);
  DOCINFOW di{sizeof(DOCINFOW), u"Doc", nullptr, nullptr, 0};
  ASSERT_TRUE(GdiStartDocEMF(hs, &di));
  for (DWORD page = 1; page <= 3; ++page) {
    ASSERT_TRUE(GdiGetDevmodeForPage(hs, page, &cur, &last));
    // The page's own DEVMODE goes onto the DC before the page starts, which is what turns the
    // sheet for page 2.
    ASSERT_TRUE(GdiResetDCEMF(hs, cur));
    ASSERT_TRUE(GdiStartPageEMF(hs));
    HANDLE hp = GdiGetPageHandle(hs, page, &type);
    ASSERT_NE(hp, nullptr);
    // Measured anew for each page, after the reset, because the landscape page has a different
    // printable area.
    RECT doc{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    ASSERT_TRUE(GdiPlayPageEMF(hs, hp, &doc, nullptr, nullptr)) << GetLastError();
    ASSERT_TRUE(GdiEndPageEMF(hs, 0));
  }
  ASSERT_TRUE(GdiEndDocEMF(hs));
  ASSERT_TRUE(GdiDeleteSpoolFileHandle(hs));
  auto docs = cvx::gdi::RecordedDocuments();
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(docs[0].docName, u"Doc");
  ASSERT_EQ(docs[0].PageCount(), 3u);
  // Counts the pages already ended. While it is 1, the events seen lie between the end of page 1
  // and the end of page 2, so a ResetDC found there belongs to page 2.
  int page = 0;
  for (auto& e : docs[0].events) {
    if (e.type == cvx::gdi::RecordedEvent::ResetDC && page == 1) {
      DEVMODEW dm;
      // The event's data starts with the DEVMODE; it is copied out because a byte buffer promises
      // no alignment for the structure.
      memcpy(&dm, e.data.data(), sizeof(dm));
      EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    }
    if (e.type != cvx::gdi::RecordedEvent::EndPage) continue;
    // Raised before the comparison, so the first EndPage is checked against "Page 1".
    ++page;
    EXPECT_EQ(PageText(e.pageEmf), u"Page " + std::u16string(1, (char16_t)(u'0' + page)));
    // the played page is a whole metafile again
    HENHMETAFILE emf = SetEnhMetaFileBits((UINT)e.pageEmf.size(), e.pageEmf.data());
    // SetEnhMetaFileBits gives null for bytes it cannot take as a metafile.
    EXPECT_NE(emf, nullptr);
    DeleteEnhMetaFile(emf);
  }
}

// Walks the file by computed offsets: the header takes bytes 0 to 23, the job's DEVMODE record
// starts at 24 and page 1 at 252. A change to the layout the writer produces has to be matched
// here.
TEST_F(SpoolTest, SpoolFileLayout) {
  DWORD job = PrintThreePages();
  ASSERT_GT(job, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  std::string raw = cvxtest::ReadAll(info.spoolFile);
  std::vector<uint8_t> b(raw.begin(), raw.end());
  ASSERT_GE(b.size(), 64u);
  // header: version, its size (16 + "Doc" and its NUL in UTF-16, 8 bytes),
  // the document name's offset, no output name
  EXPECT_EQ(U32(b, 0), 0x00010000u);
  EXPECT_EQ(U32(b, 4), 24u);
  EXPECT_EQ(U32(b, 8), 16u);
  EXPECT_EQ(U32(b, 12), 0u);
  EXPECT_EQ(b[16], 'D');
  // UTF-16 puts the low byte first, so the second letter is two bytes after the first.
  EXPECT_EQ(b[18], 'o');
  // the job's DEVMODE (220 bytes), then page 1: its metafile and the record
  // pointing back to it
  EXPECT_EQ(U32(b, 24), (uint32_t)EMRI_DEVMODE);
  EXPECT_EQ(U32(b, 28), 220u);
  // 24 bytes of header, 8 of record type and size, and 220 of DEVMODE: 252.
  size_t page = 24 + 8 + 220;
  EXPECT_EQ(U32(b, page), (uint32_t)EMRI_METAFILE_DATA);
  // A record's size leaves out its own 8 bytes of type and size, so the metafile begins at page +
  // 8 and the next record at page + 8 + emfSize.
  uint32_t emfSize = U32(b, page + 4);
  EXPECT_EQ(U32(b, page + 8), 1u);                  // EMR_HEADER
  EXPECT_EQ(U32(b, page + 8 + 40), 0x464D4520u);    // " EMF"
  // The metafile's own length must agree with the size of the record around it, so no padding is
  // counted in.
  EXPECT_EQ(U32(b, page + 8 + 48), emfSize);        // nBytes
  size_t ext = page + 8 + emfSize;
  EXPECT_EQ(U32(b, ext), (uint32_t)EMRI_METAFILE_EXT);
  EXPECT_EQ(U32(b, ext + 4), 8u);
  uint64_t back;
  memcpy(&back, &b[ext + 8], 8);
  // The distance back from this record to the start of the metafile's record, which is emfSize +
  // 8. For a metafile of 1000 bytes, page is 252, ext is 1260 and the value is 1008.
  EXPECT_EQ(back, (uint64_t)(ext - page));
  // before page 2: the landscape DEVMODE
  size_t next = ext + 16;
  // The pointer record takes 16 bytes, 8 of type and size and 8 of distance, so the next record
  // starts right after it.
  EXPECT_EQ(U32(b, next), (uint32_t)EMRI_DEVMODE);
  DEVMODEW dm;
  memcpy(&dm, &b[next + 8], sizeof(dm));
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
}

// Each damaged copy must give a null handle and ERROR_INVALID_DATA; the undamaged bytes are then
// parsed directly, as a check that the refusals come from the damage.
TEST_F(SpoolTest, DamagedSpoolFilesAreRefused) {
  DWORD job = PrintThreePages();
  ASSERT_GT(job, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  std::string raw = cvxtest::ReadAll(info.spoolFile);
  std::string path = root_ + "/damaged.spl";
  std::u16string wpath(path.begin(), path.end()), printer = kPrinter;
  // The version case overwrites the first four bytes, so the file reads 0x00010002 in place of
  // 0x00010000; the explicit length 4 is needed because the literal holds NUL bytes.
  struct {
    const char* name;
    std::string bytes;
  } cases[] = {{"cut inside a page", raw.substr(0, raw.size() / 2)},
               {"bad version", std::string("\x02\x00\x01\x00", 4) + raw.substr(4)},
               {"record size past the end", [&] {
                  std::string s = raw;
                  uint32_t huge = 0x7FFFFFF0;
                  // Byte 28 is the size field of the first DEVMODE record, which starts at 24.
                  memcpy(&s[28], &huge, 4);
                  return s;
                }()}};
  for (auto& k : cases) {
    cvxtest::WriteAll(path, k.bytes);
    SetLastError(0);
    // The last argument is a file's path here and a job's name in other tests; both forms are
    // accepted.
    EXPECT_EQ(GdiGetSpoolFileHandle(printer.data(), nullptr, wpath.data()), nullptr) << k.name;
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA) << k.name;
  }
  cvx::gdi::SpoolFile parsed;
  std::string why;
  std::vector<uint8_t> whole(raw.begin(), raw.end());
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(whole, &parsed, &why)) << why;
  EXPECT_EQ(parsed.pages.size(), 3u);
  EXPECT_EQ(parsed.docName, u"Doc");
  // while a job is still being written, a cut-off last record only ends the
  // pages read so far
  std::vector<uint8_t> cut(raw.begin(), raw.begin() + (long)(parsed.pages[1].offset + 100));
  // The copy ends 100 bytes into page 2's metafile. Its length was taken from parsed.pages before
  // this call, which reuses parsed for its own result.
  EXPECT_FALSE(cvx::gdi::ParseSpoolFile(cut, &parsed, &why));
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(cut, &parsed, &why, true)) << why;
  // Page 1 is whole and is kept; page 2 is cut off and not counted.
  EXPECT_EQ(parsed.pages.size(), 1u);
}

TEST_F(SpoolTest, AnOlderShorterDevmodeIsReadAsAFullOne) {
  // A spool file whose page DEVMODE has an 88-byte public part (it ends after
  // dmCopies) and 4 bytes of driver data.
  DWORD job = PrintThreePages();
  ASSERT_GT(job, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  std::string raw = cvxtest::ReadAll(info.spoolFile);
  cvx::gdi::SpoolFile parsed;
  std::string why;
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(std::vector<uint8_t>(raw.begin(), raw.end()), &parsed, &why)) << why;
  // The page's offset and size cover the metafile alone, without its record's 8 bytes, so it can
  // be wrapped in a new record below.
  std::string page = raw.substr(parsed.pages[0].offset, parsed.pages[0].size);
  DEVMODEW old = Devmode(DMORIENT_LANDSCAPE);
  // dmCopies takes bytes 86 and 87, so 88 bytes end right after it. dmFields still names the print
  // quality, although that field now lies outside the public part.
  old.dmSize = 88;
  old.dmDriverExtra = 4;
  std::string dm((const char*)&old, 88);
  // In the full structure bytes 88 and 89 are the paper source and 90 and 91 the print quality, so
  // a reader that ignored dmSize would take 0x012C, 300, from the driver's data.
  dm += std::string("\x00\x00\x2C\x01", 4);  // driver data; read as dmPrintQuality it would be 300
  // Builds one spool record: type, size of the body, body. The size does not include the 8 bytes
  // in front.
  auto record = [](uint32_t type, const std::string& body) {
    uint32_t head[2] = {type, (uint32_t)body.size()};
    return std::string((const char*)head, 8) + body;
  };
  // The smallest header: its size is 16, as no document name follows, and both name offsets are 0.
  uint32_t header[4] = {0x00010000, 16, 0, 0};
  // The DEVMODE comes before the page it applies to. No record pointing back to the metafile is
  // written, and the file must open without one.
  std::string file = std::string((const char*)header, 16) + record(EMRI_DEVMODE, dm) + record(EMRI_METAFILE_DATA, page);
  std::string path = root_ + "/older.spl";
  cvxtest::WriteAll(path, file);
  std::u16string wpath(path.begin(), path.end()), printer = kPrinter;
  // No DEVMODE is passed in, so the landscape sheet checked further down is not the caller's
  // doing.
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), nullptr, wpath.data());
  ASSERT_NE(hs, nullptr) << GetLastError();
  PDEVMODEW cur = nullptr, last = nullptr;
  ASSERT_TRUE(GdiGetDevmodeForPage(hs, 1, &cur, &last));
  // The short public part is widened to the full size, with the fields it lacked set to zero.
  EXPECT_EQ(cur->dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(cur->dmDriverExtra, 4);
  EXPECT_EQ(cur->dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(cur->dmCopies, 3);
  // Zero, neither the 600 that Devmode set beyond the 88 bytes nor the 300 hidden in the driver's
  // data.
  EXPECT_EQ(cur->dmPrintQuality, 0);
  // The driver's data moves along: it follows the widened public part, where dmSize says it
  // begins.
  EXPECT_EQ(memcmp((const BYTE*)cur + sizeof(DEVMODEW), "\x00\x00\x2C\x01", 4), 0);
  // the device DC: landscape letter at the default 600 dpi
  HDC dc = GdiGetDC(hs);
  ASSERT_NE(dc, nullptr);
  // Landscape letter is 11 inches wide, 11 * 600 = 6600 pixels.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 6600);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  GdiDeleteSpoolFileHandle(hs);

  // GetJobAttributes reads no field past the caller's bytes either.
  std::vector<uint8_t> exact(84);
  DEVMODEW copies = Devmode(DMORIENT_PORTRAIT);
  copies.dmSize = 84;  // ends before dmCopies
  // The buffer is exactly 84 bytes long, so a read of dmCopies at byte 86 would leave it.
  memcpy(exact.data(), &copies, 84);
  ATTRIBUTE_INFO_3 a{};
  ASSERT_TRUE(GetJobAttributes(printer.data(), (LPDEVMODEW)exact.data(), &a));
  // With no dmCopies within dmSize the count falls back to 1, not the 3 set in the full structure.
  EXPECT_EQ(a.dwJobNumberOfCopies, 1u);
  EXPECT_EQ(a.dmPrintQuality, 0);
}

TEST_F(SpoolTest, JobAttributesFollowTheDevmode) {
  DEVMODEW dm = Devmode(DMORIENT_PORTRAIT);
  // Different from the 600 that Devmode sets, so the value coming back is seen to follow this
  // DEVMODE.
  dm.dmPrintQuality = 300;
  ATTRIBUTE_INFO_3 a{};
  std::u16string printer = kPrinter;
  ASSERT_TRUE(GetJobAttributes(printer.data(), &dm, &a));
  EXPECT_EQ(a.dwJobNumberOfCopies, 3u);
  EXPECT_EQ(a.dwJobNumberOfPagesPerSide, 1u);
  EXPECT_EQ(a.dwJobPageOrderFlags, (DWORD)NORMAL_PRINT);
  EXPECT_EQ(a.dmPrintQuality, 300);
  std::u16string nobody = u"No Such Printer";
  // A printer that does not exist makes the call fail, even with a valid DEVMODE.
  EXPECT_FALSE(GetJobAttributes(nobody.data(), &dm, &a));
}

TEST_F(SpoolTest, DirectPrinterDcRecordsEscapes) {
  DWORD job = PrintThreePages();
  std::u16string printer = kPrinter, data = DataName(job);
  HANDLE hs = GdiGetSpoolFileHandle(printer.data(), nullptr, data.data());
  ASSERT_NE(hs, nullptr);
  HDC dc = GdiGetDC(hs);
  cvx::gdi::ClearRecordedDocuments();
  // The document information may be null.
  ASSERT_TRUE(GdiStartDocEMF(hs, nullptr));
  char in[4] = {1, 2, 3, 4};
  std::vector<char> out(4460);
  // nobody answers a query yet: not supported; input-only escapes are taken
  EXPECT_EQ(ExtEscape(dc, 3880, 0, nullptr, (int)out.size(), out.data()), 0);
  // Four bytes in and no room for an answer: the escape counts as taken and gives 1.
  EXPECT_EQ(ExtEscape(dc, 3883, 4, in, 0, nullptr), 1);
  ASSERT_TRUE(GdiEndDocEMF(hs));
  GdiDeleteSpoolFileHandle(hs);
  auto docs = cvx::gdi::RecordedDocuments();
  ASSERT_EQ(docs.size(), 1u);
  std::vector<int> codes;
  for (auto& e : docs[0].events)
    if (e.type == cvx::gdi::RecordedEvent::Escape) codes.push_back(e.escape);
  // Both escapes are recorded in the order sent, including the query that was answered with 0.
  EXPECT_EQ(codes, (std::vector<int>{3880, 3883}));
  EXPECT_EQ(docs[0].events.back().type, cvx::gdi::RecordedEvent::EndDoc);
}

// A page drawn on an application's printer DC, played back from the spool
// file into the printable area as the print processor plays it, lands on
// the pixels it was drawn on: at 60 dpi the printable width of a letter
// page, 490 pixels, is 207.43 mm, and a page framed in that exact size but
// mapped through its header's whole millimetres would come out a pixel
// wider at the right edge.
TEST_F(SpoolTest, APagePlaysBackOnThePixelsItWasDrawnOn) {
  DEVMODEW dm = Devmode(DMORIENT_PORTRAIT);
  // At 60 dpi the paper is 510 pixels wide, and the margins of 100 pixels at 600 dpi shrink to 10,
  // which leaves 510 - 20 = 490.
  dm.dmPrintQuality = dm.dmYResolution = 60;
  dm.dmCopies = 1;
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  const int width = GetDeviceCaps(dc, HORZRES), height = GetDeviceCaps(dc, VERTRES);
  ASSERT_EQ(width, 490);
  DOCINFOW di{sizeof(DOCINFOW), u"Edges", nullptr, nullptr, 0};
  const int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  ASSERT_GT(StartPage(dc), 0);
  // a black band over the last ten columns and one over rows 100 to 109
  HBRUSH black = (HBRUSH)GetStockObject(BLACK_BRUSH);
  // FillRect leaves out the right and bottom edges, so the bands cover columns 480 to 489 and rows
  // 100 to 109.
  RECT right{width - 10, 0, width, height}, band{0, 100, width, 110};
  FillRect(dc, &right, black);
  FillRect(dc, &band, black);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo((DWORD)job, &info));
  std::string raw = cvxtest::ReadAll(info.spoolFile);
  std::vector<uint8_t> bytes(raw.begin(), raw.end());
  cvx::gdi::SpoolFile spool;
  std::string why;
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(bytes, &spool, &why)) << why;
  ASSERT_EQ(spool.pages.size(), 1u);
  // The metafile is taken straight from the spool file's bytes, at the place the parser found it.
  HENHMETAFILE page = SetEnhMetaFileBits((UINT)spool.pages[0].size, bytes.data() + spool.pages[0].offset);
  ASSERT_NE(page, nullptr);
  // The canvas has the size of the printable area, so page and canvas pixels should match one to
  // one.
  cvxtest::Canvas canvas(width, height);
  RECT all{0, 0, width, height};
  ASSERT_TRUE(PlayEnhMetaFile(canvas.dc, page, &all));
  // The edges are probed from both sides: column 479 is white and 480 black, row 99 white and 100
  // black, row 109 black and 110 white. A shift or stretch by one pixel at these edges changes a
  // probe.
  const struct {
    int x, y;
    COLORREF color;
  } probes[] = {{width - 11, 50, RGB(255, 255, 255)}, {width - 10, 50, RGB(0, 0, 0)}, {width - 1, 50, RGB(0, 0, 0)},
                {50, 99, RGB(255, 255, 255)},         {50, 100, RGB(0, 0, 0)},      {50, 109, RGB(0, 0, 0)},
                {50, 110, RGB(255, 255, 255)}};
  for (const auto& p : probes) EXPECT_EQ(GetPixel(canvas.dc, p.x, p.y), p.color) << p.x << "," << p.y;
  DeleteEnhMetaFile(page);
}

// A device that takes spooled pages whole: what each page brought.
struct HandedPage {
  // Copies, because EndPage is handed spans over bytes it does not own.
  std::vector<uint8_t> emf;
  std::vector<cvx::gdi::EmbeddedPage> embedded;
};
class TakingDevice : public cvx::gdi::RecordingDevice {
 public:
  // The list belongs to the caller and must outlive the device.
  explicit TakingDevice(std::vector<HandedPage>* pages) : RecordingDevice(u"taker"), pages_(pages) {}
  bool TakesEmbeddedPages() const override { return true; }
  bool EndPage(std::span<const uint8_t> emf, std::span<const cvx::gdi::EmbeddedPage> embedded) override {
    // The page goes into the caller's list instead of on to RecordingDevice::EndPage, so tests
    // using this device look there and not in the recorded documents.
    pages_->push_back({{emf.begin(), emf.end()}, {embedded.begin(), embedded.end()}});
    return true;
  }

 private:
  std::vector<HandedPage>* pages_;
};

// A page the print processor plays onto the sheet as it stands (its frame
// on the printable area, no transform, no clip) reaches a device that takes
// spooled pages whole as the spool file holds it, in its place among what
// the page draws (before the border drawn around it); placed any other way,
// or while spooled pages are to be recorded again, it is recorded into the
// page as the DC draws it.
TEST_F(SpoolTest, APagePlayedAsItStandsGoesToTheDeviceWhole) {
  const DWORD job = PrintThreePages();
  ASSERT_GT(job, 0u);
  cvx::spooler::JobInfo info;
  ASSERT_TRUE(cvx::spooler::GetJobInfo(job, &info));
  const std::string raw = cvxtest::ReadAll(info.spoolFile);
  const std::vector<uint8_t> file(raw.begin(), raw.end());
  cvx::gdi::SpoolFile spool;
  std::string why;
  ASSERT_TRUE(cvx::gdi::ParseSpoolFile(file, &spool, &why)) << why;
  // Page 1 exactly as the file holds it, for the byte comparison in the whole-page case.
  const std::vector<uint8_t> first(file.begin() + (ptrdiff_t)spool.pages[0].offset,
                                   file.begin() + (ptrdiff_t)(spool.pages[0].offset + spool.pages[0].size));
  std::vector<HandedPage> pages;
  // Installed after the job is printed, so it affects the DCs made for playback. The function
  // refers to the local list, so it must not stay installed beyond this test.
  cvx::gdi::SetPrinterDeviceFactory(
      [&](const std::u16string&, const DEVMODEW*) { return std::make_unique<TakingDevice>(&pages); });
  struct Case {
    const char* name;
    bool whole;
    // Changes one thing about how the page is placed: the DC, the target rectangle or the clip.
    // The clip is passed as a pointer to a pointer because it starts out null.
    std::function<void(HDC dc, RECT* doc, RECT** clip)> place;
  };
  RECT clipRect{0, 0, 1000, 1000};
  const Case cases[] = {
      {"as it stands", true, [](HDC, RECT*, RECT**) {}},
      {"a frame half its size", false, [](HDC, RECT* doc, RECT**) { doc->right /= 2; }},
      {"moved by a world transform", false,
       [](HDC dc, RECT*, RECT**) {
         // Moves the page 10 units to the right without scaling; a plain shift is enough to have
         // the page recorded.
         XFORM shift{1, 0, 0, 1, 10, 0};
         SetGraphicsMode(dc, GM_ADVANCED);
         SetWorldTransform(dc, &shift);
       }},
      {"clipped", false, [&](HDC, RECT*, RECT** clip) { *clip = &clipRect; }},
      {"recorded again on request", false, [](HDC, RECT*, RECT**) { cvx::gdi::RecordSpooledPagesAgain(true); }},
  };
  std::u16string printer = kPrinter, data = DataName(job);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pages.clear();
    // A new handle and DC for each case, so that a transform set by one does not reach the next.
    HANDLE hs = GdiGetSpoolFileHandle(printer.data(), nullptr, data.data());
    ASSERT_NE(hs, nullptr);
    HDC dc = GdiGetDC(hs);
    ASSERT_TRUE(GdiStartDocEMF(hs, nullptr));
    ASSERT_TRUE(GdiStartPageEMF(hs));
    RECT doc{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
    RECT* clip = nullptr;
    // Applied after the page has started and just before it is played, so the page is judged by
    // the state at the time of playing.
    c.place(dc, &doc, &clip);
    RECT border{10, 10, 400, 400};
    EXPECT_TRUE(GdiPlayPageEMF(hs, GdiGetPageHandle(hs, 1, nullptr), &doc, &border, clip));
    ASSERT_TRUE(GdiEndPageEMF(hs, 0));
    ASSERT_TRUE(GdiEndDocEMF(hs));
    GdiDeleteSpoolFileHandle(hs);
    // This switch is not tied to a handle, so the setting made by the last case is taken back
    // here.
    cvx::gdi::RecordSpooledPagesAgain(false);
    ASSERT_EQ(pages.size(), 1u);
    const HandedPage& p = pages[0];
    if (!c.whole) {
      EXPECT_TRUE(p.embedded.empty());
      // Recorded again, the page's text is found in the sheet's own metafile and nothing is
      // embedded.
      EXPECT_EQ(PageText(p.emf), u"Page 1");
      continue;
    }
    // Handed over whole, the page leaves no text in the sheet's metafile.
    EXPECT_EQ(PageText(p.emf), u"");
    ASSERT_EQ(p.embedded.size(), 1u);
    ASSERT_NE(p.embedded[0].emf, nullptr);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), p.embedded[0].emf->begin(), p.embedded[0].emf->end()));
    // it plays before the border's rectangle, the page's only one
    std::vector<uint32_t> types;
    // Lists the record types in order, so that an index into the list is a record number, the unit
    // in which the embedded page's place is given.
    for (size_t off = 0; off + 8 <= p.emf.size(); off += U32(p.emf, off + 4)) {
      types.push_back(U32(p.emf, off));
      // Leaves the loop before the step is added, as a size of 0 would not move on.
      if (U32(p.emf, off + 4) < 8) break;
    }
    const auto rect = std::find(types.begin(), types.end(), (uint32_t)U_EMR_RECTANGLE);
    ASSERT_NE(rect, types.end());
    // The spooled page draws a rectangle too; a count of one shows that it was not recorded beside
    // the border.
    EXPECT_EQ(std::count(types.begin(), types.end(), (uint32_t)U_EMR_RECTANGLE), 1);
    EXPECT_LE(p.embedded[0].before, (size_t)(rect - types.begin()));
    // Not before record 0, the metafile's header.
    EXPECT_GT(p.embedded[0].before, 0u);
    // and after the records that set up the border's pen and brush
    EXPECT_EQ(types[p.embedded[0].before], (uint32_t)U_EMR_SELECTOBJECT);
  }
  // An empty function removes the factory, which refers to this test's local list.
  cvx::gdi::SetPrinterDeviceFactory({});
}

TEST_F(SpoolTest, SubmitRefusesFilesThatAreNotMetafiles) {
  std::string bad = root_ + "/notes.txt";
  cvxtest::WriteAll(bad, "just some text, not a picture");
  std::string why;
  // Job number 0 means that nothing was submitted; the reason comes back in why.
  EXPECT_EQ(cvx::gdi::SubmitEmfFiles(kPrinter, {bad}, u"notes", &why), 0u);
  EXPECT_NE(why.find("not an enhanced metafile"), std::string::npos) << why;
  // The reason is a single line.
  EXPECT_EQ(why.find('\n'), std::string::npos);
}

}  // namespace
