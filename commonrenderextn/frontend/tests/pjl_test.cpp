// The PJL job header lines, byte for byte.
#include <gtest/gtest.h>

#include "commonrenderextn/frontend/oempdev.h"
#include "commonrenderextn/frontend/pjl.h"
#include "commonrenderextn/frontend/tests/fakecore.h"
#include "common/tests/testsupport.h"
#include "commonrenderextn/frontend/tests/renderjob.h"
#include "platform/testing.h"

using namespace fetest;

namespace {

// Runs one plug-in per test against a device the test makes itself. Start brings the plug-in to
// the first page of a document, Callback then sends one command and returns the text it spooled,
// and State lets a test change the render state between two commands.
class PjlTest : public ::testing::Test {
 protected:
  // Enables the plug-in, then calls its StartDoc and StartPage hooks in that order, so that the
  // commands see page one of an open document. Changes to the device's private part must be packed
  // before this call. A failed ASSERT in here leaves Start, but not the test that called it.
  void Start(FakeDevice& dev, const char16_t* docName = u"report") {
    ASSERT_EQ(plugin.Enable(dev), S_OK);
    const HookTable hooks(plugin.obj);
    startDoc = hooks.Get<PFN_DrvStartDoc>(INDEX_DrvStartDoc);
    startPage = hooks.Get<PFN_DrvStartPage>(INDEX_DrvStartPage);
    // The hook takes a writable string, so the literal is copied first.
    std::u16string name = docName;
    ASSERT_TRUE(startDoc(&dev.surface, name.data(), 0));
    ASSERT_TRUE(startPage(&dev.surface));
    // Whatever enabling and the first page spooled is dropped, so that it cannot mix with the text
    // of a command.
    plugin.helper.spooled.clear();
    device = &dev;
  }
  void TearDown() override {
    if (device) plugin.Disable(*device);
  }
  // Returns the text of this one command, because the spooled text is cleared first. The result
  // value is not looked at: a command that writes nothing shows as an empty string. Start must
  // have run, since the call goes through device.
  std::string Callback(DWORD id, std::vector<DWORD> params = {}) {
    plugin.helper.spooled.clear();
    INT result = -1;
    // Without parameters the count is 0 and the pointer null, so the two agree.
    plugin.obj->CommandCallback(&device->devobj, id, (DWORD)params.size(), params.empty() ? nullptr : params.data(),
                                &result);
    return plugin.helper.spooled;
  }
  // Reaches the state through the PDEV that enabling stored in the device, so it needs Start as
  // well.
  RENDERSTATE* State() { return static_cast<COemPdev*>(device->devobj.pdevOEM)->PState(); }

  Plugin plugin;
  FakeDevice* device = nullptr;
  PFN_DrvStartDoc startDoc = nullptr;
  PFN_DrvStartPage startPage = nullptr;
};

}  // namespace

// Letter is 2159 x 2794 tenths of a millimetre, 10200 x 13200 in 1/1200
// inch: portrait, length 13200 / 1200 x 720 + 2 = 7922, width 10200 / 1200
// x 720 + 1 = 6121. A sheet printer turns a landscape page while it draws
// it (band direction 1), so the sheet goes in upright with the same
// numbers. A large-format printer whose roll takes the page's width does
// not turn it (band direction 0): the sheet is fed short edge first, length
// 10200 / 1200 x 720 + 2 = 6122, width 13200 / 1200 x 720 + 1 = 7921.
TEST_F(PjlTest, PaperSizeInSeventyTwoHundredthsOfAnInch) {
  // A4 by the same sum: 297 mm / 25.4 x 720 = 8418.9, which loses its fraction and gets 2 added,
  // 8420; 210 mm / 25.4 x 720 = 5952.8 gives 5952 + 1 = 5953.
  const struct {
    Paper paper;
    SHORT orientation;
    bool largeFormat;
    const char* expected;
  } cases[] = {{kLetter, DMORIENT_PORTRAIT, false, "@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n"},
               {kA4, DMORIENT_PORTRAIT, false, "@PJL SET PAPERLENGTH = 8420 \n@PJL SET PAPERWIDTH = 5953 \n"},
               {kLetter, DMORIENT_LANDSCAPE, false, "@PJL SET PAPERLENGTH = 7922 \n@PJL SET PAPERWIDTH = 6121 \n"},
               {kLetter, DMORIENT_LANDSCAPE, true, "@PJL SET PAPERLENGTH = 6122 \n@PJL SET PAPERWIDTH = 7921 \n"}};
  for (auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.orientation << (c.largeFormat ? " large format" : " sheets"));
    // Each case has its own plug-in, so the large-format class of one case cannot reach another.
    // The fixture's plug-in and its Start stay unused: the paper size can be asked for as soon as
    // the device is enabled.
    Plugin p;
    if (c.largeFormat) p.helper.options["CVPrinterClass"] = "CVWidebed";
    FakeDevice dev(c.paper, 600, c.orientation);
    ASSERT_EQ(p.Enable(dev), S_OK);
    INT r = 0;
    // The values 1 and 2 show up nowhere in the expected lines: the size comes from the device,
    // and of the parameters it is their number that counts.
    DWORD params[2] = {1, 2};
    p.obj->CommandCallback(&dev.devobj, 25, 2, params, &r);
    // Nothing was cleared before the command, so an exact match also shows that Enable spools
    // nothing.
    EXPECT_EQ(p.helper.spooled, c.expected);
    // other parameter counts write nothing
    p.helper.spooled.clear();
    p.obj->CommandCallback(&dev.devobj, 25, 1, params, &r);
    EXPECT_EQ(p.helper.spooled, "");
    p.Disable(dev);
  }
}

TEST_F(PjlTest, RemovedMarginsBetweenPagesGiveTheLongestPaper) {
  plugin.helper.options["CVRemoveMarginsBetweenPages"] = "TRUE";
  FakeDevice dev(kLetter, 600);
  Start(dev);
  // For the same Letter sheet the length is 7922 without the option; the width stays 6121. The two
  // zero parameters do not turn into sizes either.
  EXPECT_EQ(Callback(25, {0, 0}), "@PJL SET PAPERLENGTH = 2579528 \n@PJL SET PAPERWIDTH = 6121 \n");
}

// A double quote would close the value early and a line feed would end the PJL line, so that the
// rest of the name would be read as a command of its own. Both become a tilde, which keeps the
// whole name inside one quoted value.
TEST_F(PjlTest, JobNameCannotStartANewCommand) {
  plugin.helper.options["CVPJLEncoding"] = "UTF8";
  FakeDevice dev(kLetter, 600);
  // The t after the first \x00e9 is no hexadecimal digit, so the escape ends there; a letter from
  // a to f in its place would be taken into the number.
  Start(dev, u"Q3 \"final\"\n@PJL SET COPIES=99 \x00e9t\x00e9");
  // The two tildes after "final" are the closing quote and the line feed. Each e acute is written
  // as its two UTF-8 bytes, c3 a9.
  EXPECT_EQ(Callback(5), "@PJL SET JOBNAME=\"Q3 ~final~~@PJL SET COPIES=99 \xc3\xa9t\xc3\xa9\"\n");
  // the job-start lines come with the first page only
  State()->iPageCount = 2;
  // The page count is set by hand, which saves running a second page through the hooks. Command 1,
  // the job line, is held to the same rule as command 5.
  EXPECT_EQ(Callback(5), "");
  EXPECT_EQ(Callback(1), "");
}

TEST_F(PjlTest, SevenBitEncodingReplacesWhatItCannotCarry) {
  plugin.helper.options["CVPJLEncoding"] = "7bitEncoding";
  FakeDevice dev(kLetter, 600);
  Start(dev, u"caf\x00e9\t\"x\"");
  // One tilde for each character, not for each byte: the e acute, the tab and the opening quote
  // make the three in a row, the closing quote makes the last.
  EXPECT_EQ(Callback(5), "@PJL SET JOBNAME=\"caf~~~x~\"\n");
}

TEST_F(PjlTest, MediaIdIsSanitisedAndKeepsItsTwoBlanks) {
  FakeDevice dev(kLetter, 600);
  // The limit of 64 characters includes the terminating null. Pack has to follow the change and
  // come before Start, because enabling reads the packed form of the private part.
  lstrcpynW(dev.Private().szUserMedia, u"Photo \"Gloss\"\n@PJL X", 64);
  dev.Pack();
  Start(dev);
  // The quotes and the line feed are replaced here although no encoding option is set.
  EXPECT_EQ(Callback(11), "@PJL SET MEDIAID  = \"Photo ~Gloss~~@PJL X\" \n");
}

TEST_F(PjlTest, LongValuesAreShortenedNotTheLineEnd) {
  std::string value(2000, 'a');
  value += "\xc3\xa9";
  // A line is held to 999 bytes and the value alone gives way. The prefix takes 18 and the ending
  // 2, so 979 of the 2000 letters remain, and the closing quote and line feed are still there.
  std::string line = SPjlLine("@PJL SET JOBNAME=\"", value, "\"\n");
  EXPECT_EQ(line.size(), 999u);
  EXPECT_EQ(line.substr(line.size() - 2), "\"\n");
  // Prefix 8, letters 989 and ending 2 make exactly 999; with the two bytes of the last character
  // it would be 1001.
  std::string two = SPjlLine("@PJL X=\"", std::string(989, 'a') + "\xc3\xa9", "\"\n");
  // the two-byte character does not fit whole and is left out
  EXPECT_EQ(two, "@PJL X=\"" + std::string(989, 'a') + "\"\n");
}

TEST_F(PjlTest, ResolutionAndClipMargins) {
  FakeDevice dev(kLetter, 600);
  Start(dev);
  EXPECT_EQ(Callback(18), "@PJL SET RESOLUTION = 600 \n");
  // Without bClipMargins the command writes nothing, whatever the four margins hold.
  EXPECT_EQ(Callback(28), "");
  State()->bClipMargins = 1;
  State()->fClipTop = 4.2f;
  State()->fClipLeft = 3.0f;
  // Shows that the fraction is cut off and not rounded: 3.9 gives 3, as 12.7 gives 12 below.
  State()->fClipRight = 3.9f;
  State()->fClipBottom = 12.7f;
  EXPECT_EQ(Callback(28), "@PJL SET TOPMARGIN = 4 \n@PJL SET LEFTMARGIN = 3 \n@PJL SET RIGHTMARGIN = 3 \n"
                          "@PJL SET BOTTOMMARGIN = 12 \n");
}

TEST_F(PjlTest, ColourAdjustments) {
  // The grey lines as they look while the job is not printed as grey, whatever the private part
  // holds.
  const char* kGreyDefaults =
      "@PJL SET GRAYHIGHLIGHTLEVEL = 25 \n@PJL SET GRAYHIGHLIGHTX = 0 \n@PJL SET GRAYHIGHLIGHTY = 0 \n"
      "@PJL SET GRAYMIDTONELEVEL = 50 \n@PJL SET GRAYMIDTONEX = 0 \n@PJL SET GRAYMIDTONEY = 0 \n"
      "@PJL SET GRAYSHADOWLEVEL = 75 \n@PJL SET GRAYSHADOWX = 0 \n@PJL SET GRAYSHADOWY = 0 \n";
  FakeDevice dev(kLetter, 600);
  // The six values differ from one another and from the defaults, so a field written on the wrong
  // line shows up.
  dev.Private().chRedBrightness = -5;
  dev.Private().chGreenBrightness = 7;
  dev.Private().chBlueBrightness = 1;
  dev.Private().chLightness = -3;
  dev.Private().chGrayHighlight = 30;
  dev.Private().chGrayShadowY = -2;
  dev.Pack();
  Start(dev);
  // Without the option the colour values are written as 0, not left out, and the grey highlight of
  // 30 does not appear.
  EXPECT_EQ(Callback(31), std::string("@PJL SET REDBRIGHTNESS = 0 \n@PJL SET GREENBRIGHTNESS = 0 \n"
                                      "@PJL SET BLUEBRIGHTNESS = 0 \n@PJL SET LIGHTNESS = 0 \n") +
                              kGreyDefaults);
  // Set after Start and still effective: the option is read when the command runs. The grey lines
  // do not depend on it.
  plugin.helper.options["CVAdvColorAdjustments"] = "TRUE";
  EXPECT_EQ(Callback(31), std::string("@PJL SET REDBRIGHTNESS = -5 \n@PJL SET GREENBRIGHTNESS = 7 \n"
                                      "@PJL SET BLUEBRIGHTNESS = 1 \n@PJL SET LIGHTNESS = -3 \n") +
                              kGreyDefaults);
  // Changes the settings the PDEV already works with, so no new Pack or Enable is needed. Grey
  // printing swaps the roles: red, green and blue fall to 0, lightness stays, and the private grey
  // values replace the defaults.
  static_cast<COemPdev*>(device->devobj.pdevOEM)->pSettings->pDevmode->dwPrintAsGray = 1;
  EXPECT_EQ(Callback(31), "@PJL SET REDBRIGHTNESS = 0 \n@PJL SET GREENBRIGHTNESS = 0 \n@PJL SET BLUEBRIGHTNESS = 0 \n"
                          "@PJL SET LIGHTNESS = -3 \n"
                          "@PJL SET GRAYHIGHLIGHTLEVEL = 30 \n@PJL SET GRAYHIGHLIGHTX = 0 \n@PJL SET GRAYHIGHLIGHTY = 0 \n"
                          "@PJL SET GRAYMIDTONELEVEL = 50 \n@PJL SET GRAYMIDTONEX = 0 \n@PJL SET GRAYMIDTONEY = 0 \n"
                          "@PJL SET GRAYSHADOWLEVEL = 75 \n@PJL SET GRAYSHADOWX = 0 \n@PJL SET GRAYSHADOWY = -2 \n");
}

TEST_F(PjlTest, MarginsAndLayout) {
  FakeDevice dev(kLetter, 600);
  Start(dev);
  // A margin text gives top first and bottom last, with left and right between: 120_85_85_360 is
  // top 120, bottom 360. The margin type picks the option that holds the text; without a type the
  // default text is used. The MARGINS line is missing where CVPrintWithMargins is not set.
  const struct {
    std::map<std::string, std::string> options;
    const char* expected;
  } cases[] = {
      {{{"CVMarginType", "Small"}, {"CVPaperMarginValueSmall", "36_36_36_36"}, {"CVPrintWithMargins", "Standard"}},
       "@PJL SET TOPMARGIN = 36 \n@PJL SET LEFTMARGIN = 36 \n@PJL SET RIGHTMARGIN = 36 \n@PJL SET BOTTOMMARGIN = 36 \n"
       "@PJL SET MARGINS = SMALL \n@PJL SET MARGINLAYOUT = STANDARD \n"},
      {{{"InputBin", "Tray1"}, {"CVPaperMarginValueDefault", "120_85_85_360"}},
       "@PJL SET TOPMARGIN = 120 \n@PJL SET LEFTMARGIN = 85 \n@PJL SET RIGHTMARGIN = 85 \n"
       "@PJL SET BOTTOMMARGIN = 360 \n"},
      // a margin text that is not four numbers writes no margin lines
      {{{"InputBin", "Tray1"}, {"CVPaperMarginValueDefault", "120_85_x"}, {"CVPrintWithMargins", "Standard"}},
       "@PJL SET MARGINS = NORMAL \n@PJL SET MARGINLAYOUT = STANDARD \n"},
      {{{"CVPrintWithMargins", "NoMargins"}, {"CVBorderless", "AutoOn"}},
       "@PJL SET TOPMARGIN = 0 \n@PJL SET LEFTMARGIN = 0 \n@PJL SET RIGHTMARGIN = 0 \n@PJL SET BOTTOMMARGIN = 0 \n"
       "@PJL SET MARGINS = NOMARGINS \n@PJL SET BORDERLESSMETHOD = CROP \n"},
      {{{"CVPrintWithMargins", "Clip"}, {"CVRenderExtension", "RENDER_CVGL2"}},
       "@PJL SET TOPMARGIN = 0 \n@PJL SET LEFTMARGIN = 0 \n@PJL SET RIGHTMARGIN = 0 \n@PJL SET BOTTOMMARGIN = 0 \n"
       "@PJL SET MARGINS = NORMAL \n@PJL SET MARGINLAYOUT = STANDARD \n"},
      // a borderless paper of the description prints to the edges, with
      // the margins the standard layout would give left out
      {{{"PaperSize", "CV_BORDERLESS_4X6"}, {"CVPrintWithMargins", "Standard"}, {"CVMarginType", "Normal"},
        {"CVPaperMarginValueNormal", "120_85_85_360"}},
       "@PJL SET TOPMARGIN = 0 \n@PJL SET LEFTMARGIN = 0 \n@PJL SET RIGHTMARGIN = 0 \n@PJL SET BOTTOMMARGIN = 0 \n"
       "@PJL SET MARGINS = NORMAL \n@PJL SET MARGINLAYOUT = OVERSIZE \n"},
      {{{"PaperSize", "A4"}, {"CVPrintWithMargins", "Standard"}, {"CVMarginType", "Normal"},
        {"CVPaperMarginValueNormal", "120_85_85_360"}},
       "@PJL SET TOPMARGIN = 120 \n@PJL SET LEFTMARGIN = 85 \n@PJL SET RIGHTMARGIN = 85 \n"
       "@PJL SET BOTTOMMARGIN = 360 \n@PJL SET MARGINS = NORMAL \n@PJL SET MARGINLAYOUT = STANDARD \n"},
  };
  for (auto& c : cases) {
    // The whole map is replaced, so no option of an earlier case is left over. One Start serves
    // all cases, since the options are looked up at each command.
    plugin.helper.options = c.options;
    EXPECT_EQ(Callback(39), c.expected);
  }
  // with the vector extension a clip layout clips inside
  State()->bVectorExtension = 1;
  // The renderer option is absent here, while the clip case in the table names the vector renderer
  // and still gets STANDARD: the flag in the state decides.
  plugin.helper.options = {{"CVPrintWithMargins", "Clip"}};
  EXPECT_EQ(Callback(39), "@PJL SET TOPMARGIN = 0 \n@PJL SET LEFTMARGIN = 0 \n@PJL SET RIGHTMARGIN = 0 \n"
                          "@PJL SET BOTTOMMARGIN = 0 \n@PJL SET MARGINS = NORMAL \n@PJL SET MARGINLAYOUT = CLIPINSIDE \n");
}

TEST_F(PjlTest, NoPdevWritesNothing) {
  FakeDevice dev(kLetter, 600);
  INT r = 0;
  // Called directly, because Callback needs the device that Start sets. Command 18 writes the
  // resolution once a device is enabled, so the empty text here comes from the lack of a PDEV.
  EXPECT_EQ(plugin.obj->CommandCallback(&dev.devobj, 18, 0, nullptr, &r), 0);
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_DATA);
  EXPECT_EQ(plugin.helper.spooled, "");
}

// A job without a user name is named by string 174 of the printer's string
// module, found through the component table and read in the UI language;
// "UNTITLED" only when the module has no such string.
TEST_F(PjlTest, EmptyUserNameTakesTheStringModulesText) {
  cvtest::SamplePrinter setup;
  setup.folder = "pjluser";
  setup.modules = {"cvxrender", "cvxstrings"};
  const cvtest::InstalledPrinter installed = cvtest::InstallSamplePrinter(setup);
  ASSERT_EQ(installed.error, "");
  // The plug-in finds the string module below the system root, so this must come before Start. The
  // last line of the test puts the root back.
  cvx::testing::SetSystemRoot(installed.root);
  std::u16string name = u"CVX Office";
  HANDLE printer = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  FakeDevice dev(kLetter, 600);
  dev.devobj.hPrinter = printer;
  Start(dev);
  // the job as the spooler describes it, without a user
  auto* job = static_cast<JOB_INFO_2W*>(LocalAlloc(LPTR, sizeof(JOB_INFO_2W) + sizeof(char16_t)));
  ASSERT_NE(job, nullptr);
  // Points at the one character allocated behind the structure. LPTR has zeroed it, so the name is
  // an empty string and not a null pointer.
  job->pUserName = reinterpret_cast<LPWSTR>(job + 1);
  auto* pdev = static_cast<COemPdev*>(dev.devobj.pdevOEM);
  // A record the PDEV already holds is freed before it is replaced. The new one comes from
  // LocalAlloc too, to match the way such records are freed.
  if (pdev->pJobInfo) LocalFree(pdev->pJobInfo);
  pdev->pJobInfo = job;
  const std::string lines = Callback(5);
  // Searched for and not compared whole, since command 5 writes the job name as well. "UNKNOWN" is
  // the module's text; "UNTITLED" would mean that the string was not found.
  EXPECT_NE(lines.find("@PJL SET USERNAME=\"UNKNOWN\"\n"), std::string::npos) << lines;
  plugin.Disable(dev);
  // The device is already disabled, so TearDown must not do it again.
  device = nullptr;
  ClosePrinter(printer);
  cvx::testing::SetSystemRoot(cvtest::TempRoot());
}

// The printer's copy count never multiplies with the vector renderer's page
// repeats: uncollated copies are the renderer's replots, so the printer makes
// one; collated copies (one plot per page) and the raster road, which sends
// each page once, leave the count to the printer.
TEST_F(PjlTest, CopiesLineCountsWhatThePrinterItselfMakes) {
  // The first and last cases differ in the renderer alone, the first two in collation alone, so
  // each pair shows what one setting does to a count of 3.
  const struct {
    const char* renderer;
    SHORT collate;
    DWORD copies;
    const char* expected;
  } cases[] = {
      {"RENDER_CVGL2", DMCOLLATE_FALSE, 3, "@PJL SET COPIES=1\n"},
      {"RENDER_CVGL2", DMCOLLATE_TRUE, 3, "@PJL SET COPIES=3\n"},
      {"RENDER_CVGL2", DMCOLLATE_FALSE, 1, "@PJL SET COPIES=1\n"},
      {"RENDER_PCL3", DMCOLLATE_FALSE, 3, "@PJL SET COPIES=3\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.renderer) + " collate " + std::to_string(c.collate) + ", copies " +
                 std::to_string(c.copies));
    plugin.helper.options["CVRenderExtension"] = c.renderer;
    // The count is given to the helper and also passed as the command's parameter below, so both
    // sources agree.
    plugin.helper.copies = c.copies;
    FakeDevice dev;
    dev.Public().dmCollate = c.collate;
    Start(dev);
    EXPECT_EQ(Callback(20, {c.copies}), c.expected);
    plugin.Disable(dev);
    device = nullptr;
  }
}
