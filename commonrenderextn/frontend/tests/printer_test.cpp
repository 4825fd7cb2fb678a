// On the sample printer: the PJL lines that come from the spooler's record of
// the job (DMINFO, job line, user name, job accounting), the preview options
// read with the helper document, and the stored forms of the DevMode step.
#include <gtest/gtest.h>

#include <sstream>

#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "common/formstore.h"
#include "platform/testing.h"

using namespace fetest;

namespace {

std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The printer is installed once for the suite, while each test gets its own plug-in, device and
// printer handle. State kept in the installation, such as printer data, can therefore last from
// one test to the next.
class PrinterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    cvtest::SamplePrinter setup;
    setup.folder = "pjljob";
    // the plug-in and the render core as the driver's files, for the
    // versions the header's comment names
    setup.modules = {"cvxrender", "unidrv"};
    printer_ = cvtest::InstallSamplePrinter(setup);
  }
  static void TearDownTestSuite() { cvx::testing::SetSystemRoot(cvtest::TempRoot()); }
  void SetUp() override {
    ASSERT_EQ(printer_.error, "");
    cvx::testing::SetSystemRoot(printer_.root);
    std::u16string name = u"CVX Office";
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name.data(), &h_, &defaults));
    // The third field is the day of the week, so this is 5 March 2026, 07:08:09 UTC.
    SYSTEMTIME utc{2026, 3, 4, 5, 7, 8, 9, 0};
    cvx::testing::SetFixedTime(utc);
    cvx::testing::SetTimeZone(cvx::testing::FixedTimeZone(-120));  // UTC+2
  }
  void TearDown() override {
    // The plug-in goes first, while the printer handle its device holds is still open; tests that
    // do not enable it have no pdevOEM and skip this.
    if (dev_.devobj.pdevOEM) plugin_.Disable(dev_);
    if (job_) {
      EndDocPrinter(h_);
    }
    if (h_ != nullptr) ClosePrinter(h_);
    cvx::testing::ResetBase();
    cvx::testing::SetSystemRoot(cvtest::TempRoot());
  }
  // Starts a job on the printer and the plug-in's document and first page.
  void Start(const char16_t* document) {
    DOC_INFO_1W doc{const_cast<LPWSTR>(document), nullptr, const_cast<LPWSTR>(u"RAW")};
    job_ = StartDocPrinterW(h_, 1, reinterpret_cast<BYTE*>(&doc));
    ASSERT_NE(job_, 0u);
    // The device gets the handle before Enable, and the two hooks follow in the order of a print
    // job: document, then page.
    dev_.devobj.hPrinter = h_;
    ASSERT_EQ(plugin_.Enable(dev_), S_OK);
    const HookTable hooks(plugin_.obj);
    const auto startDoc = hooks.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    const auto startPage = hooks.Get<PFN_DrvStartPage>(INDEX_DrvStartPage);
    std::u16string name = document;
    ASSERT_TRUE(startDoc(&dev_.surface, name.data(), job_));
    ASSERT_TRUE(startPage(&dev_.surface));
  }
  // Clearing first means the text returned is that of this one callback; one that writes nothing
  // gives an empty string. Neither the call's status nor r is looked at.
  std::string Callback(DWORD id) {
    plugin_.helper.spooled.clear();
    INT r = 0;
    plugin_.obj->CommandCallback(&dev_.devobj, id, 0, nullptr, &r);
    return plugin_.helper.spooled;
  }

  static inline cvtest::InstalledPrinter printer_;
  HANDLE h_ = nullptr;
  DWORD job_ = 0;
  Plugin plugin_;
  FakeDevice dev_{kLetter, 600};
};

}  // namespace

// The time stays in UTC, with hour 07, though the zone is UTC+2; the accounting test shows the
// same moment as hour 09.
TEST_F(PrinterTest, PjlDmInfoCarriesTheStoredSubmissionTime) {
  Start(u"C:\\Docs\\Plan.txt");
  // 2026 03 05 07 08 09, each digit as "3" and the digit
  EXPECT_EQ(Callback(3), "@PJL DMINFO ASCIIHEX=\"0400040101020D10100115"
                         "3230323630333035303730383039\"\n");
  // the job's data type is RAW
  EXPECT_EQ(static_cast<COemPdev*>(dev_.devobj.pdevOEM)->PState()->iDatatype, 2);
}

TEST_F(PrinterTest, PjlJobNameUserNameAndAccountingLines) {
  plugin_.helper.options["CVJobAccounting"] = "CVJOBACCT_JOBACNT_COLORAUTH";
  plugin_.helper.options["CVPJLEncoding"] = "UTF8";
  plugin_.helper.options["CVAccountingTabDisplay"] = "CVAccountID";
  // The quote would close the PJL string and the line feed would begin a new command; both must
  // come out as ~.
  lstrcpynW(dev_.Private().szAccountId, u"acct\"7\n@PJL RESET", 32);
  lstrcpynW(dev_.Private().szAppDescription, u"Writer", 32);
  lstrcpynW(dev_.Private().szModulePath, u"C:\\Apps\\WRITER.EXE", 260);
  dev_.Pack();
  Start(u"C:\\Docs\\Plan \"B\".txt");
  std::string out = Callback(1);
  std::vector<std::string> lines = Lines(out);
  // the job line (the path goes: the printer and the job are known), the code set, nine accounting lines
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "@PJL JOB NAME=\"Plan ~B~.txt\"");
  EXPECT_EQ(lines[1], "@PJL SET STRINGCODESET=UTF8");
  std::vector<std::string> attrs;
  for (auto& l : lines)
    if (l.rfind("@PJL SET JOBATTR=", 0) == 0) attrs.push_back(l);
  ASSERT_EQ(attrs.size(), 9u) << out;
  EXPECT_EQ(attrs[3], "@PJL SET JOBATTR=\"JobAcct4=20260305090809\"");  // local time, UTC+2
  // Only the length is checked: 36 characters, as in a GUID written without braces.
  EXPECT_EQ(attrs[4].size(), std::string("@PJL SET JOBATTR=\"JobAcct5=\"").size() + 36);
  EXPECT_EQ(attrs[5], "@PJL SET JOBATTR=\"JobAcct6=Writer\"");
  EXPECT_EQ(attrs[6], "@PJL SET JOBATTR=\"JobAcct7=WRITER.EXE\"");
  // A line feed left in the value would give a further line that also begins with @PJL, so this
  // exact text, not the prefix check below, shows that it was replaced.
  EXPECT_EQ(attrs[7], "@PJL SET JOBATTR=\"JobAcct8=acct~7~@PJL RESET\"");
  EXPECT_EQ(attrs[8], "@PJL SET JOBATTR=\"JobAcct9=\"");
  // every line of the header is a PJL command
  for (auto& l : lines) EXPECT_EQ(l.rfind("@PJL ", 0), 0u) << l;

  std::string names = Callback(5);
  std::vector<std::string> l5 = Lines(names);
  ASSERT_EQ(l5.size(), 2u) << names;
  EXPECT_EQ(l5[0], "@PJL SET JOBNAME=\"Plan ~B~.txt\"");
  EXPECT_EQ(l5[1].rfind("@PJL SET USERNAME=\"", 0), 0u);
}

TEST_F(PrinterTest, PjlCommentNamesPrinterDriverSystemUserAndDocument) {
  cvx::testing::SetUserName(u"mona");
  plugin_.helper.options["CVPJLEncoding"] = "UTF8";
  // the job's document is the file's name: 74 bytes, then a two-byte
  // character across the 75-byte cut
  std::u16string document = u"C:\\Docs\\" + std::u16string(74, u'r') + u"\x00e9.txt";
  // The accented letter takes bytes 75 and 76 in UTF-8, so a cut at 75 would split it; the whole
  // character is dropped and 74 letters remain.
  Start(document.c_str());
  // With no job accounting option set here, callback 1 writes the two comment lines and no job
  // line. The date is month-day-year without leading zeros.
  EXPECT_EQ(Callback(1),
            "@PJL COMMENT \"CVX Office (1.0.0.0); Windows 7 Professional 6.1.7601.1; Unidrv 0.3.7601.17514\"\n"
            "@PJL COMMENT \"Username: mona; App Filename: " + std::string(74, 'r') + "; 3-5-2026\"\n");
  // without the system's product name neither line is written
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", 0, KEY_ALL_ACCESS,
                          &key),
            ERROR_SUCCESS);
  WCHAR product[128] = {};
  DWORD cb = sizeof product - sizeof(WCHAR);
  ASSERT_EQ(RegQueryValueExW(key, u"ProductName", nullptr, nullptr, (BYTE*)product, &cb), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValueW(key, u"ProductName"), ERROR_SUCCESS);
  // A failure here does not leave the test, so the product name is put back below either way; the
  // installation is shared, and the large-format test needs both comment lines.
  EXPECT_EQ(Callback(1), "");
  RegSetValueExW(key, u"ProductName", 0, REG_SZ, (const BYTE*)product, (lstrlenW(product) + 1) * sizeof(WCHAR));
  RegCloseKey(key);
}

// Unlike in the accounting test, the job line carries no name, and there is no STRINGCODESET line
// under the 7-bit encoding.
TEST_F(PrinterTest, PjlLargeFormatClassWritesABareJobLine) {
  plugin_.helper.options["CVJobAccounting"] = "CVJOBACCT_TIMESTAMP";
  plugin_.helper.options["CVPrinterClass"] = "cvwidebed";
  plugin_.helper.options["CVPJLEncoding"] = "7bitEncoding";
  Start(u"plan.txt");
  std::vector<std::string> lines = Lines(Callback(1));
  // the job line, the comment pair, then the time stamp and the job's GUID
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "@PJL JOB");
  EXPECT_EQ(lines[1].rfind("@PJL COMMENT \"CVX Office ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("@PJL COMMENT \"Username: ", 0), 0u);
  EXPECT_EQ(lines[3], "@PJL SET TIMESTAMP=\"20260305090809\"");
  EXPECT_EQ(lines[4].rfind("@PJL SET JOBATTR=\"JobAcct5=", 0), 0u);
}

// Enable alone reads the options, so no job is started and TearDown has none to end.
TEST_F(PrinterTest, PreviewOptionsFromTheHelperDocument) {
  // Assigning the whole map removes other options, so what is not listed is absent, as the gloss
  // check needs.
  plugin_.helper.options = {{"CVPrintPreview", "TRUE"},       {"CVXMLFileUsed", "cvxoffice.xml"},
                            {"MediaType", "Glossy"},          {"InputBin", "Tray2"},
                            {"CVPrintWithMargins", "NoMargins"}, {"PrintQuality", "Draft"},
                            {"CVPrintPreviewBmpRes", "150"},  {"CVMaximumDetail", "Disabled"},
                            {"CVTransverse", "TRUE"}};
  dev_.devobj.hPrinter = h_;
  ASSERT_EQ(plugin_.Enable(dev_), S_OK);
  RENDERSTATE* s = static_cast<COemPdev*>(dev_.devobj.pdevOEM)->PState();
  EXPECT_EQ(s->bPreview, 1);
  EXPECT_EQ(s->bRealPass, 1);
  EXPECT_EQ(s->iPreviewMediaType, 3);
  EXPECT_EQ(s->iPreviewInputBin, 3);
  EXPECT_EQ(s->iPreviewMargins, 3);
  EXPECT_EQ(s->iPreviewQuality, -1);  // no case for Draft
  EXPECT_EQ(s->iPreviewGloss, -1);    // no such option
  EXPECT_EQ(s->iPreviewResolution, 150);
  EXPECT_EQ(s->iPreviewMaxMPixels, 25);
  EXPECT_EQ(s->iBandingMaxPixels, 8192000);
  EXPECT_EQ(s->bPreviewRoll, 0);
  EXPECT_EQ(s->bNoMargins, 1);
  EXPECT_EQ(s->bMaximumDetail, 0);
  EXPECT_EQ(s->bTransverse, 1);
}

TEST_F(PrinterTest, ClipMarginsOfTheInputBinFromTheHelperDocument) {
  plugin_.helper.options = {{"CVPrintWithMargins", "Clip"}, {"CVXMLFileUsed", "cvxoffice.xml"}, {"InputBin", "Tray2"}};
  dev_.devobj.hPrinter = h_;
  ASSERT_EQ(plugin_.Enable(dev_), S_OK);
  auto* pdev = static_cast<COemPdev*>(dev_.devobj.pdevOEM);
  EXPECT_EQ(pdev->PState()->bClipMargins, 1);
  EXPECT_FLOAT_EQ(pdev->PState()->fClipLeft, 3.2f);
  EXPECT_FLOAT_EQ(pdev->PState()->fClipBottom, 12.7f);
  // Starting at -1 shows a margin the call leaves unset, since no expected value is negative.
  LONG l = -1, r = -1, t = -1, b = -1;
  pdev->pSettings->VGetClipMargins(&l, &r, &t, &b);
  // whole millimetres at the surface's resolution: 3 x 600 x 10 / 254
  EXPECT_EQ(l, 70);
  EXPECT_EQ(t, 94);
  // 12.7 mm first drops to 12, and 12 x 6000 / 254 = 283.4 gives 283; with the fraction kept it
  // would be 300.
  EXPECT_EQ(b, 283);
}

TEST_F(PrinterTest, DevModeTakesAStoredFormsSizeAndName) {
  const char16_t guid[] = u"{6B29FC40-CA47-1067-B31D-00DD010662DA}";
  // The form store hangs on this GUID, so it is written before a form is saved. The size is in
  // bytes and counts the terminator.
  SetPrinterDataExW(h_, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, (BYTE*)guid, sizeof(guid));
  FORM_INFO_1W form{};
  form.pName = const_cast<LPWSTR>(u"Banner 30x40");
  // Forms are measured in thousandths of a millimetre and DEVMODE in tenths, so 300000 x 400000
  // becomes 3000 x 4000.
  form.Size = SIZEL{300000, 400000};
  form.ImageableArea = RECTL{0, 0, 300000, 400000};
  CCVFormStore::PGetInstance()->VSaveStoredForm(&form, h_, CV_FORMFLAG_USER_CUSTOM);
  // The id counts from 0 above the base and takes the new form to be the last: with three forms it
  // is the base plus 2.
  SHORT id = CV_STORED_FORM_BASE + CCVFormStore::PGetInstance()->SGetFormCount(1, h_) - 1;

  // The portrait case gives no size and gets the form's; in landscape the form's 3000 and 4000
  // change places. An id five past the last form keeps the input's size, and without a name the
  // 0x10000 bit stays clear.
  const struct {
    SHORT paper, orientation, length, width;
    DWORD fields;
    SHORT outLength, outWidth;
    const char16_t* name;
  } cases[] = {
      {id, DMORIENT_PORTRAIT, 0, 0, 0x1000E, 4000, 3000, u"Banner 30x40"},
      {id, DMORIENT_LANDSCAPE, 3000, 4000, 0x1000E, 3000, 4000, u"Banner 30x40"},
      {(SHORT)(id + 5), DMORIENT_PORTRAIT, 1234, 567, 0x0E, 1234, 567, u""},  // no such form: the input's size
  };
  for (auto& c : cases) {
    FakeDevice in(kLetter, 600, c.orientation);
    in.Public().dmPaperSize = c.paper;
    in.Public().dmPaperLength = c.length;
    in.Public().dmPaperWidth = c.width;
    FakeDevice out(kLetter, 600, c.orientation);
    // Cleared so that the field bits and the name found afterwards were written by the step.
    out.Public().dmFields = 0;
    out.Public().dmFormName[0] = 0;
    OEMDMPARAM param{sizeof(OEMDMPARAM), nullptr, h_, GetModuleHandleW(nullptr), &in.Public(), &out.Public(), in.devobj.pOEMDM,
                     out.devobj.pOEMDM, CV_PACKED_DEVMODE_SIZE};
    ASSERT_EQ(plugin_.obj->DevMode(OEMDM_MERGE, &param), S_OK);
    EXPECT_EQ(out.Public().dmPaperSize, 0);
    EXPECT_EQ(out.Public().dmPaperLength, c.outLength);
    EXPECT_EQ(out.Public().dmPaperWidth, c.outWidth);
    EXPECT_EQ(out.Public().dmFields & 0x1000E, c.fields);
    EXPECT_EQ(std::u16string(out.Public().dmFormName), c.name);
    // the private part carries the same size
    PRIVATEDEVMODE* pdm = PUnpackPrivatePart(out.devobj.pOEMDM);
    ASSERT_NE(pdm, nullptr);
    EXPECT_EQ(pdm->sPaperLength, c.outLength);
    EXPECT_EQ(pdm->sPaperWidth, c.outWidth);
    // The unpacked copy is a separate allocation that the caller has to free.
    LocalFree(pdm);
  }
}
