// On the sample printer: the start-of-document record (escape 3900), the
// forced manual duplex by paper and media, the device's web preview page and
// the browser launch, and escapes sent with ExtEscape on a printer DC.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/escaperecords.h"
#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/jobhelpers.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "platform/ddi/rendercore.h"
#include "platform/gdi/wingdi.h"
#include "platform/testing.h"

using namespace fetest;

namespace {

using Bytes = std::vector<uint8_t>;

using cvtest::I32;
using cvtest::Text;

// The same text serves in two places: SetUp stores it on the printer as CVRestrictedUserGuid, and
// SetShowJobStorage uses it as the last part of the user's registry path. The two must match, or
// the answer is written under another user's key.
constexpr char16_t kGuid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";

// One installed printer serves the whole suite, while googletest builds a new fixture, and so a
// new DEVMODE and option map, for each test. A test first edits dev_, plugin_.helper.options and
// the printer data, then calls Enable, and only then uses escape_ or Pdev(). Cases looped inside
// one test share the fixture, so they disable the plug-in and reset what the case before them
// left.
class JobHelperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cvtest::SamplePrinter setup;
    setup.folder = "escapes";
    setup.modules = {"cvxrender"};
    printer_ = cvtest::InstallSamplePrinter(setup);
  }
  // Puts the common root back, so that suites run later in the same process do not work on this
  // printer's folder.
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(cvtest::TempRoot()); }
  void SetUp() override {
    // A failed installation is only recorded in SetUpTestSuite; it is reported here, in each test,
    // before the printer is opened.
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    // Full access is needed because the tests write printer data and change the port with
    // SetPrinterW.
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
    SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)kGuid, sizeof(kGuid));
    cvx::testing::ResetShell();
    dev_.devobj.hPrinter = h_;
  }
  void TearDown() override {
    // Some tests never enable the plug-in. Where one did, it is disabled while the handle held in
    // devobj is still open, so this stands before ClosePrinter.
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    // Printer data outlives the fixture because the printer is shared; a paper list left here
    // would force manual duplex in a later test.
    for (const char16_t* v : {u"CVFormCount", u"CVFORMINFOREGDATA", u"CVCustomPaperSizeCount",
                              u"CVCustomPaperSizeDimensions", u"CVMediaTypeCountRegKey", u"CVMediaTypeInfoRegKey",
                              u"CVEWSIPAddress", u"ShowJobStorageDlg"})
      DeletePrinterDataW(h_, const_cast<LPWSTR>(v));
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetShell();
    cvx::testing::SetSystemRoot(cvtest::TempRoot());
  }
  // A failed assertion in a helper leaves only the helper, so the calling test runs on with
  // escape_ unchanged. The hook table is a temporary; only the function pointer taken from it is
  // kept.
  void Enable() {
    dev_.Pack();
    ASSERT_EQ(plugin_.Enable(dev_), S_OK);
    escape_ = HookTable(plugin_.obj).Get<PFN_DrvEscape>(INDEX_DrvEscape);
  }
  // Null until Enable has succeeded, and again after Disable, so fetch it anew for each enabled
  // device.
  COemPdev* Pdev() { return static_cast<COemPdev*>(dev_.devobj.pdevOEM); }
  void SetDword(const char16_t* name, DWORD v) {
    SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
  }
  void SetBinary(const char16_t* name, std::vector<DWORD> v) {
    // The size is in bytes: two identifiers are stored as 8.
    SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_BINARY, reinterpret_cast<BYTE*>(v.data()), (DWORD)(v.size() * 4));
  }
  void SetText(const char16_t* name, const std::u16string& v) {
    // The terminating null is counted and each unit takes two bytes, so the 10 characters of
    // "3x5x8.5x14" are stored as 22 bytes.
    SetPrinterDataW(h_, const_cast<LPWSTR>(name), REG_SZ, (BYTE*)v.c_str(), (DWORD)(v.size() + 1) * 2);
  }
  // The user's answer to "show the job-storage prompt".
  void SetShowJobStorage(BYTE b) {
    HKEY k = nullptr;
    std::u16string path = std::u16string(u"Software\\Corvane\\") + kGuid;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    // The answer is stored as a single binary byte, not as a REG_DWORD.
    RegSetValueExW(k, u"ShowJobStorageDlg", 0, REG_BINARY, &b, 1);
    RegCloseKey(k);
  }
  // A two-sided job whose DEVMODE offers manual duplex.
  void TwoSided(SHORT paper, SHORT width, SHORT length) {
    dev_.Public().dmDuplex = DMDUP_VERTICAL;
    dev_.Public().dmPaperSize = paper;
    // DEVMODE sizes are in tenths of a millimetre: 2159 is 215.9 mm, or 8.5 inches.
    dev_.Public().dmPaperWidth = width;
    dev_.Public().dmPaperLength = length;
    // Duplex is held in both the public and the private part, and the two are kept equal here.
    // dwManualDuplex itself is left alone, so a test can see whether the plug-in sets it.
    dev_.Private().sDuplex = DMDUP_VERTICAL;
    dev_.Private().dwManualDuplexAvailable = 1;
    plugin_.helper.options["ManualDuplex"] = "INSTALLED";
  }

  static inline cvtest::InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  Plugin plugin_;
  FakeDevice dev_{kLetter, 600};
  PFN_DrvEscape escape_ = nullptr;
};

}  // namespace

// The second call on the same enabled device still returns 1, but the prompt flag at byte 72 drops
// from 1 to 0. The prompt's other inputs, the user's answer and the retention fields, stay the
// same between the two calls.
TEST_F(JobHelperTest, StartDocRecordGivesThePromptOncePerJob) {
  SetShowJobStorage(1);
  const struct {
    const char16_t* user;
    const char16_t* expect;
  } cases[] = {
      {u"", u"UNTITLED"},
      {u"ABCDEFGHIJKLMNOPQRST", u"ABCDEFGHIJKLMNOP"},  // 20 characters cut to 16
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.expect, c.expect + std::char_traits<char16_t>::length(c.expect)));
    // Disabling and enabling again begins a new job; otherwise the second case would already have
    // used up its prompt.
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    PRIVATEDEVMODE& p = dev_.Private();
    p.dwHasJobRetention = 1;
    p.dwJobRetentionMode = 2;
    lstrcpynW(p.szUserName, c.user, 257);
    lstrcpynW(p.szJobName, u"Quarterly figures 2026", 257);
    p.dwJobStorageWord3032 = 5;
    p.dwHasDuplicateJobNameOverride = 1;
    p.dwJobStorageWord3048 = 1;
    p.dwUserNameChosen = 1;
    plugin_.helper.options = {{"CVPJLEncoding", "UTF8"}};
    Enable();
    // The record opens with two names of 17 UTF-16 units, 34 bytes each. The job name therefore
    // starts at byte 34 and the 32-bit fields at byte 68.
    Bytes out(1676, 0);
    ASSERT_EQ(escape_(&dev_.surface, 3900, 0, nullptr, 1676, out.data()), 1u);
    EXPECT_EQ(Text(out, 0, 17), c.expect);
    EXPECT_EQ(out[32], 0);  // unit 16 ends the name
    EXPECT_EQ(out[33], 0);
    EXPECT_EQ(Text(out, 34, 17), u"Quarterly figure");
    EXPECT_EQ(I32(out, 68), 1);  // UTF8 in the encoding list
    EXPECT_EQ(I32(out, 72), 1);
    EXPECT_EQ(I32(out, 76), 5);
    EXPECT_EQ(I32(out, 80), 1);
    EXPECT_EQ(I32(out, 84), 1);
    EXPECT_EQ(I32(out, 88), 1);
    // the second time in the same job: no prompt, only its flag written
    Bytes again(1676, 0xAA);
    // The buffer was filled with 0xAA because a zero fill could not tell a flag written as 0 from
    // one never written, nor show that the names and the encoding were left alone.
    ASSERT_EQ(escape_(&dev_.surface, 3900, 0, nullptr, 1676, again.data()), 1u);
    EXPECT_EQ(I32(again, 72), 0);
    EXPECT_EQ(again[0], 0xAA);
    EXPECT_EQ(again[68], 0xAA);
  }
}

TEST_F(JobHelperTest, StartDocRecordCarriesTheManualDuplexSteps) {
  PRIVATEDEVMODE& p = dev_.Private();
  p.dwManualDuplex = 1;
  p.dwOutputBinFaceUp = 1;  // face up: modes 2 and 3
  for (int step = 0; step < 3; ++step)
    for (int k = 0; k < 4; ++k) {
      // Each value tells its own place: hundreds for the step, tens for the mode, units for the
      // half of the pair. The second step in mode 3 thus holds 231 and 232, so a wrong row or
      // column shows in the number.
      p.adwManualDuplexTable[step][2 * k] = (DWORD)(100 * (step + 1) + 10 * k + 1);
      p.adwManualDuplexTable[step][2 * k + 1] = (DWORD)(100 * (step + 1) + 10 * k + 2);
    }
  // the back sides are turned by the user; a portrait sheet of one page turns
  plugin_.helper.options = {{"CVManualDuplexPageRotate", "UserRotate"},
                            {"CVManualDuplexPageOrder", "OddPagesFirst"},
                            {"ManualDuplex", "INSTALLED"}};
  Enable();
  Bytes out(1676, 0);
  ASSERT_EQ(escape_(&dev_.surface, 3900, 0, nullptr, 1676, out.data()), 1u);
  EXPECT_EQ(I32(out, 72), 0);  // no job storage
  const int32_t steps[] = {131, 132, 231, 232, 331, 332};  // mode 3: face up, turned
  // The dialog part begins at byte 100 of the record. Its six step numbers fill bytes 1636 to
  // 1659, and the three fields checked next follow at 1660, 1664 and 1668.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(I32(out, 100 + 1536 + 4 * i), steps[i]) << i;
  EXPECT_EQ(I32(out, 100 + 1560), 1);
  EXPECT_EQ(I32(out, 100 + 1564), 0);
  EXPECT_EQ(I32(out, 100 + 1568), 0);  // odd pages first

  // a modal dialog is the plug-in's own: the record's dialog part stays clear
  plugin_.Disable(dev_);
  // Only this option is added; the three set before stay in the map, so the cleared fields below
  // come from the dialog model alone.
  plugin_.helper.options["CVManualDuplexDialogModel"] = "Modal";
  Enable();
  Bytes modal(1676, 0);
  ASSERT_EQ(escape_(&dev_.surface, 3900, 0, nullptr, 1676, modal.data()), 1u);
  EXPECT_EQ(I32(modal, 100 + 1560), 0);
  EXPECT_EQ(I32(modal, 100 + 1536), 0);
}

TEST_F(JobHelperTest, ManualDuplexIsForcedForPapersAndMediaTheUnitCannotTake) {
  const struct {
    const char* name;
    SHORT paper, width, length;
    DWORD media;
    bool fit;
    std::u16string ranges;
    std::vector<DWORD> papers, mediaList;
    bool forced;
  } cases[] = {
      {"listed paper", DMPAPER_LEGAL, 2159, 3556, 1, false, u"", {DMPAPER_A5, DMPAPER_LEGAL}, {}, true},
      {"listed paper, fit to another size", DMPAPER_LEGAL, 2159, 3556, 1, true, u"", {DMPAPER_LEGAL}, {}, false},
      // 3 to 8.5 inches wide, 5 to 14 long
      {"letter in range", DMPAPER_LETTER, 2159, 2794, 1, false, u"3x5x8.5x14", {}, {}, false},
      {"custom 10 inches wide", 0, 2540, 2794, 1, false, u"3x5x8.5x14", {}, {}, true},
      {"second entry", 0, 2540, 2794, 1, false, u"3x5x12x14^3x5x8.5x14", {}, {}, true},
      {"maximum width below minimum", 0, 2540, 2794, 1, false, u"9x5x8.5x14", {}, {}, false},
      {"listed media", DMPAPER_LETTER, 2159, 2794, 260, false, u"", {}, {258, 260}, true},
      {"other media", DMPAPER_LETTER, 2159, 2794, 261, false, u"", {}, {258, 260}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    // Clears the lists of the case before, so that each case is decided by its own source only.
    for (const char16_t* v : {u"CVFormCount", u"CVFORMINFOREGDATA", u"CVCustomPaperSizeCount",
                              u"CVCustomPaperSizeDimensions", u"CVMediaTypeCountRegKey", u"CVMediaTypeInfoRegKey"})
      DeletePrinterDataW(h_, const_cast<LPWSTR>(v));
    TwoSided(c.paper, c.width, c.length);
    dev_.Public().dmMediaType = c.media;
    dev_.Private().dwFitToOtherSize = c.fit ? 1 : 0;
    // Starts at 0, so a 1 in the answer can only come from the plug-in's own decision.
    dev_.Private().dwManualDuplex = 0;
    if (!c.papers.empty()) {
      // a count larger than the list: only the stored identifiers count
      SetDword(u"CVFormCount", (DWORD)c.papers.size() + 50);
      SetBinary(u"CVFORMINFOREGDATA", c.papers);
    }
    if (!c.ranges.empty()) {
      // The count is 2 even for cases whose text holds a single range; the "^" in the text
      // separates the entries.
      SetDword(u"CVCustomPaperSizeCount", 2);
      SetText(u"CVCustomPaperSizeDimensions", c.ranges);
    } else {
      SetDword(u"CVCustomPaperSizeCount", 0);
    }
    if (!c.mediaList.empty()) {
      SetDword(u"CVMediaTypeCountRegKey", (DWORD)c.mediaList.size());
      SetBinary(u"CVMediaTypeInfoRegKey", c.mediaList);
    }
    Enable();
    Bytes out(4460, 0);
    ASSERT_EQ(escape_(&dev_.surface, 3880, 0, nullptr, 4460, out.data()), 1u);
    // The flag is checked both in the record of escape 3880 and in the render state, since the two
    // must agree.
    EXPECT_EQ(I32(out, 1672), c.forced ? 1 : 0);
    EXPECT_EQ(Pdev()->PState()->bManualDuplex, c.forced ? 1 : 0);
  }
}

// The answer has three values: 1 for a paper inside the range, 2 for one outside and 0 when the
// entry or the paper cannot be judged. An entry is minimum width, minimum length, maximum width
// and maximum length in inches, parted by "x" or "_". Letter, 2159 by 2794, is 8.5 by 11 inches
// and fits 3x5x8.5x14 exactly at its maximum width.
TEST_F(JobHelperTest, CustomRangeEntriesAndHalfSizePartners) {
  DEVMODEW dm{};
  const struct {
    const char16_t* entry;
    SHORT width, length;
    int result;
  } cases[] = {
      {u"3x5x8.5x14", 2159, 2794, 1},   // Letter
      {u"3_5_8.5_14", 2540, 2794, 2},   // 10 inches wide
      {u"3x5x8.5", 2159, 2794, 0},      // three numbers
      {u"3x5x0x14", 2159, 2794, 0},     // a zero
      {u"3x15x8.5x14", 2159, 2794, 0},  // minimum length above the maximum
      {u"3x5x8.5x14x2", 2159, 2794, 0},
  };
  // These bits declare the width and length valid. With the size given, no form has to be looked
  // up, and the printer handle can be null.
  dm.dmFields = DM_PAPERWIDTH | DM_PAPERLENGTH;
  for (const auto& c : cases) {
    dm.dmPaperWidth = c.width;
    dm.dmPaperLength = c.length;
    EXPECT_EQ(IPaperInCustomRange(nullptr, c.entry, &dm), c.result);
  }
  // A DEVMODE that names its paper without giving the size: the paper's
  // form gives it (Letter inside, Ledger outside); no paper, no answer.
  const struct {
    SHORT paper;
    int result;
  } named[] = {{DMPAPER_LETTER, 1}, {DMPAPER_LEDGER, 2}, {0, 0}};
  for (const auto& c : named) {
    SCOPED_TRACE(c.paper);
    DEVMODEW bare{};
    bare.dmFields = DM_PAPERSIZE;
    bare.dmPaperSize = c.paper;
    // Here the printer handle is needed, because the size comes from the paper's form.
    EXPECT_EQ(IPaperInCustomRange(h_, u"3x5x8.5x14", &bare), c.result);
  }
}

TEST_F(JobHelperTest, DevicePreviewOpensTheJobsPageOnTheDevice) {
  // the user's browser
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, nullptr),
            ERROR_SUCCESS);
  // a "-" in the program's folder is part of the command; the option is not
  std::u16string command = u"C:\\Web-Tools\\browse.exe -url \"%1\"";
  RegSetValueExW(k, nullptr, 0, REG_SZ, (BYTE*)command.c_str(), (DWORD)(command.size() + 1) * 2);
  RegCloseKey(k);

  // A network device is opened as an http address through ShellExecuteW, using the part of the
  // stored value before the comma. A USB device gets a cvxlink address naming its port, passed to
  // the registered browser with CreateProcessW. In that command line the registered option and
  // "%1" give way to the quoted address.
  const struct {
    const char* name;
    const char16_t* port;
    const char16_t* address;  // "CVEWSIPAddress"
    const char16_t* guid;
    const char* preview;
    std::string function;
    std::u16string opened;
  } cases[] = {
      {"network", u"C:\\Out\\office.prn", u"192.0.2.10,0", u"4d2c", "TRUE", "ShellExecuteW",
       u"http://192.0.2.10/cv/device/webAccess/preview.htm?ID=4d2c"},
      {"usb", u"USB001", nullptr, u"4d2c", "TRUE", "CreateProcessW",
       u"C:\\Web-Tools\\browse.exe \"cvxlink://BIDI~USB001~80/cv/device/webAccess/preview.htm?ID=4d2c\""},
      {"no guid", u"C:\\Out\\office.prn", u"192.0.2.10,0", u"0", "TRUE", "", u""},
      // a device on a USB port takes the GUID "0" as it is
      {"guid 0 on usb", u"USB001", nullptr, u"0", "TRUE", "CreateProcessW",
       u"C:\\Web-Tools\\browse.exe \"cvxlink://BIDI~USB001~80/cv/device/webAccess/preview.htm?ID=0\""},
      {"empty guid", u"USB001", nullptr, u"", "TRUE", "", u""},
      {"preview not asked for", u"USB001", nullptr, u"4d2c", "FALSE", "", u""},
      {"address that would add an argument", u"C:\\Out\\office.prn", u"192.0.2.10 --kiosk,0", u"4d2c", "TRUE", "",
       u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    DWORD needed = 0;
    // The first call has no buffer and only reports the size needed; the second fills the
    // structure, which is then written back with just the port changed.
    GetPrinterW(h_, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    ASSERT_TRUE(GetPrinterW(h_, 2, buf.data(), needed, &needed));
    // pPortName will point into this string, so it must be writable and live until SetPrinterW
    // returns.
    std::u16string port = c.port;
    reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName = port.data();
    ASSERT_TRUE(SetPrinterW(h_, 2, buf.data(), 0)) << GetLastError();
    DeletePrinterDataW(h_, const_cast<LPWSTR>(u"CVEWSIPAddress"));
    if (c.address) SetText(u"CVEWSIPAddress", c.address);
    plugin_.helper.options = {{"CVPrintPreview", c.preview}, {"CVEWSPrintPreview", c.preview}};
    Enable();
    // The GUID belongs to the render state, which exists only after Enable, so it cannot be set
    // earlier.
    lstrcpynW(Pdev()->PState()->szJobGuid, c.guid, 64);
    // Drops shell calls recorded so far, so that the count below covers the preview launch alone.
    cvx::testing::ResetShell();
    Pdev()->VLaunchDevicePreview();
    auto calls = cvx::testing::TakeShellCalls();
    if (c.function.empty()) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].function, c.function);
    // The address is the second argument in both calls: the file after the verb for ShellExecuteW,
    // the command line for CreateProcessW.
    if (c.function == "ShellExecuteW") {
      EXPECT_EQ(calls[0].args[0], u"open");
      EXPECT_EQ(calls[0].args[1], c.opened);
    } else {
      EXPECT_EQ(calls[0].args[1], c.opened);
    }
  }
  // back on its file port
  DWORD needed = 0;
  // The port and the http key outlive this test; left behind, they would change what later tests
  // find.
  GetPrinterW(h_, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h_, 2, buf.data(), needed, &needed));
  std::u16string port = u"C:\\Out\\office.prn";
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPortName = port.data();
  SetPrinterW(h_, 2, buf.data(), 0);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"http");
}

// The registered command is usable in form, so the refusal comes from the DDE application name.
// The second half removes the whole http key and expects the same FALSE with no process started.
TEST_F(JobHelperTest, BrowserOfAnUnknownKindOpensNothing) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\ddeexec\\Application", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  std::u16string app = u"Netscape6";
  RegSetValueExW(k, nullptr, 0, REG_SZ, (BYTE*)app.c_str(), (DWORD)(app.size() + 1) * 2);
  RegCloseKey(k);
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &k, nullptr),
            ERROR_SUCCESS);
  std::u16string command = u"C:\\Web\\browse.exe -url \"%1\"";
  RegSetValueExW(k, nullptr, 0, REG_SZ, (BYTE*)command.c_str(), (DWORD)(command.size() + 1) * 2);
  RegCloseKey(k);
  EXPECT_FALSE(BOpenUrlInBrowser(u"192.0.2.10/x"));
  EXPECT_TRUE(cvx::testing::TakeShellCalls().empty());
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u"http");
  // no browser registered at all
  EXPECT_FALSE(BOpenUrlInBrowser(u"192.0.2.10/x"));
  EXPECT_TRUE(cvx::testing::TakeShellCalls().empty());
}

TEST_F(JobHelperTest, PageGeometryThroughAPrinterDc) {
  // the printer DC reaches the plug-in through the render core
  cvx::ddi::InstallRenderCore();
  HDC dc = CreateDCW(nullptr, u"CVX Office", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  char out[48];
  memset(out, 0xAA, sizeof out);
  // The reply is six 32-bit numbers, 24 bytes, though 48 are offered. Halving 1/1200 inch units
  // gives 600 dpi pixels: 9900 becomes 4950, 12750 becomes 6375 and 150 becomes 75.
  ASSERT_EQ(ExtEscape(dc, 3881, 0, nullptr, sizeof out, out), 1);
  Bytes b(out, out + 48);
  // the model's Letter: printable 9900 x 12750 at 150, 150 in 1/1200 inch,
  // at the default 600 dpi
  const int32_t expect[6] = {4950, 6375, 75, 75, 75, 75};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(I32(b, 4 * i), expect[i]) << i;
  for (int i = 24; i < 48; ++i) EXPECT_EQ((uint8_t)out[i], 0xAA) << i;
  // a short buffer is refused whole
  char shortOut[20];
  memset(shortOut, 0xAA, sizeof shortOut);
  EXPECT_EQ(ExtEscape(dc, 3881, 0, nullptr, sizeof shortOut, shortOut), 0);
  for (char c : shortOut) EXPECT_EQ((uint8_t)c, 0xAA);
  DeleteDC(dc);
}

// The margins of the input bin: four numbers in 1/720 inch, at the
// DEVMODE's 600 dpi 720 / 720 x 600 = 600 pixels each per inch. A text that
// is not four numbers gives no margins and a failure, never a guess.
TEST(RenderJobHelpers, BinMarginsNeedFourNumbers) {
  // The numbers stand in the order top, left, right, bottom. Each is divided by 720 and multiplied
  // by 600, so 36 gives 30 and 108 gives 90. An empty field, as in "36__108_720", counts as a bad
  // number and is not skipped.
  const struct {
    const char* text;
    BOOL ok;
    LONG top, left, right, bottom;
  } cases[] = {
      {"36_72_108_720", TRUE, 30, 60, 90, 600},
      {"36_72", FALSE, 0, 0, 0, 0},
      {"36_72_108", FALSE, 0, 0, 0, 0},
      {"36_72_108_720_5", FALSE, 0, 0, 0, 0},
      {"36_7a2_108_720", FALSE, 0, 0, 0, 0},
      {"36__108_720", FALSE, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FakeDevice dev(kLetter, 600);
    FakeHelper helper;
    helper.options["InputBin"] = "Sheet";
    // The option's name ends with the value of InputBin, so "Sheet" leads to
    // CVPaperMarginValueSheet.
    helper.options["CVPaperMarginValueSheet"] = c.text;
    // Starting at -1 shows that a failure still writes all four margins as 0.
    LONG top = -1, left = -1, right = -1, bottom = -1;
    EXPECT_EQ(BGetPaperMargins(&dev.devobj, &helper, &top, &left, &right, &bottom), c.ok);
    EXPECT_EQ(top, c.top);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
    EXPECT_EQ(bottom, c.bottom);
  }
}
