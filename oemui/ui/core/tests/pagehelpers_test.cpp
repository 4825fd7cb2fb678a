// The page-common helpers of the plug-in object over a sheet of driver
// items on the installed sample printer: sizes the device reports in
// 1/720 inch, user media mapped through the paper list, poster printing and
// scaling after a paper change, the calibration link, the oversize forms
// and starting an outside program.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/xml/tests/xmldoc.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::RulesSheet;

class PageHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "pagehelpers" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
    ui_ = new CCVOemUI();
  }
  void TearDown() override {
    if (ui_ != nullptr) ui_->Release();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  // The plug-in's UI context works on the sheet's items.
  void Attach(RulesSheet& sheet) {
    sheet.Printer(printer_, name_);
    ui_->m_UIContext.m_pOEMUIParam = sheet.Param();
    ui_->m_UIContext.m_pCallerOEMUIParam = sheet.Param();
    ui_->m_UIContext.m_pUIState = &ui_->m_UIContext.m_UIState;
    if (ui_->m_UIContext.m_hStringModule == nullptr) ui_->m_UIContext.VLoadStringModule(printer_);
  }
  void Detach() {
    ui_->m_UIContext.m_pOEMUIParam = nullptr;
    ui_->m_UIContext.m_pCallerOEMUIParam = nullptr;
  }
  void DeviceWord(const std::u16string& name, DWORD dw) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", name.c_str(), reinterpret_cast<BYTE*>(&dw),
                                         sizeof dw, REG_BINARY));
  }
  void DeviceText(const std::u16string& name, const std::u16string& text) {
    ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", name.c_str(),
                                         reinterpret_cast<const BYTE*>(text.c_str()),
                                         DWORD((text.size() + 1) * 2), REG_SZ));
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
};

TEST_F(PageHelpersTest, ManualFeedCustomSizeIsReadIn720thsOfAnInch) {
  RulesSheet sheet({{"InstalledRolls", rulestest::Options({u"Roll_ManualFeed"})}});
  Attach(sheet);
  // slot 2 is the manual feed; 5040/720 = 7.0 in, 7920/720 = 11.0 in
  DeviceWord(u"TRAY2-CUSTOM-MEDIA-WIDTH", 5040);
  DeviceWord(u"TRAY2-CUSTOM-MEDIA-LENGTH", 7920);
  double w = 0, l = 0;
  EXPECT_TRUE(ui_->BGetTrayCustomMediaWidth(&w, &l));
  EXPECT_DOUBLE_EQ(w, 7.0);
  EXPECT_DOUBLE_EQ(l, 11.0);
  // a one-blank answer (first word 32) leaves the value as it was
  DeviceWord(u"TRAY2-CUSTOM-MEDIA-WIDTH", 32);
  w = 3.5;
  EXPECT_TRUE(ui_->BGetTrayCustomMediaWidth(&w, &l));
  EXPECT_DOUBLE_EQ(w, 3.5);
  w = 0;
  EXPECT_FALSE(ui_->BGetTrayCustomMediaWidth(&w, &l));
  Detach();
}

TEST_F(PageHelpersTest, RollWidthRoundsUpOnlyWithinAnEighthOfAnInch) {
  RulesSheet sheet({{"InstalledRolls", rulestest::Options({u"ManualFeed_Roll"})}});
  Attach(sheet);
  const struct {
    DWORD dw720;
    int inches;
  } cases[] = {
      {17928, 25},  // 24.9 in: the ceiling is 0.1 away
      {17892, 24},  // 24.85 in: 0.15 away, the floor
      {18000, 25},  // exactly 25 in
      {17914, 25},  // 24.88 in: 0.12 away
  };
  for (const auto& c : cases) {
    DeviceWord(u"TRAY2-CUSTOM-MEDIA-WIDTH", c.dw720);
    int inches = -1;
    EXPECT_TRUE(ui_->BGetRollWidthInches(&inches)) << c.dw720;
    EXPECT_EQ(inches, c.inches) << c.dw720;
  }
  // the page reports the roll unloaded or unknown: no width
  for (const char16_t* status : {u"Unloaded", u"unknown"}) {
    DeviceText(u"RollWidth", status);
    int inches = -1;
    EXPECT_FALSE(ui_->BGetRollWidthInches(&inches));
  }
  DeviceText(u"RollWidth", u"24 in");
  int inches = -1;
  EXPECT_TRUE(ui_->BGetRollWidthInches(&inches));
  Detach();
}

TEST_F(PageHelpersTest, UserMediaMapsToThePaperListEntryOfItsDisplayName) {
  RulesSheet sheet({{"MediaType", {{u"CV_USER_MEDIA01", u"Heavy Gloss"}, {u"PLAIN", u"Plain"}}}});
  Attach(sheet);
  CVPAPERLISTENTRY a, b;
  a.id = u"1203";
  a.name = u"heavy gloss";  // names compare case-sensitively
  b.id = u"1207";
  b.name = u"Heavy Gloss";
  b.originalPaperId = u"12";
  ui_->m_PaperList = {a, b};
  WCHAR sz[16] = {};
  EXPECT_TRUE(ui_->BGetUserPaperId(u"CV_USER_MEDIA01", sz, 16));
  EXPECT_EQ(std::u16string(sz), u"1207");
  WCHAR small[3] = {};
  EXPECT_TRUE(ui_->BGetUserPaperId(u"CV_USER_MEDIA01", small, 3));  // cut to the buffer
  EXPECT_EQ(std::u16string(small), u"12");
  EXPECT_FALSE(ui_->BGetUserPaperId(u"PLAIN", sz, 16));
  EXPECT_FALSE(ui_->BGetUserPaperId(u"CV_USER_MEDIA01", sz, 0));
  // the base media needs the device's alert rules, not loaded here
  LPWSTR psz = reinterpret_cast<LPWSTR>(1);
  EXPECT_FALSE(ui_->BGetBaseMediaOfUserMedia(u"CV_USER_MEDIA01", &psz));
  EXPECT_EQ(psz, nullptr);
  Detach();
}

// Poster printing, scaling and duplex after the paper changed to a
// borderless paper.
TEST_F(PageHelpersTest, BorderlessPapersTurnOffPosterAndScaling) {
  const struct {
    const char16_t* paper;
    const char16_t* name;
    bool keepsLayout;  // HAGAKI keeps booklet, duplex and pages per sheet
    bool reverse;      // back to front (banner paper)
  } cases[] = {
      {u"CV_BORDERLESS_LETTER", u"Letter (Borderless)", false, false},
      {u"CV_BORDERLESS_HAGAKI", u"Hagaki (Borderless)", true, false},
      {u"CV_BANNER_LETTER", u"Banner Letter", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.paper, c.paper + std::char_traits<char16_t>::length(c.paper)));
    RulesSheet sheet({{"PaperSize", {{u"Letter", u"Letter"}, {c.paper, c.name}}, DMPUB_FORMNAME, 1},
                      {"Duplex", rulestest::Options({u"NONE", u"VERTICAL"}), DMPUB_DUPLEX, 1},
                      {"CVPosterPrinting", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1},
                      {"PageOrder", rulestest::Options({u"Front", u"Back"}), DMPUB_PAGEORDER, 0}});
    Attach(sheet);
    OPTITEM ownOrder{};  // the plug-in's own page-order item follows the public one
    ownOrder.cbSize = sizeof(OPTITEM);
    ownOrder.DMPubID = 104;
    sheet.Param()->pOEMOptItems = &ownOrder;
    sheet.Param()->cOEMOptItems = 1;
    PRIVATEDEVMODE& s = ui_->m_UIContext.m_UIState;
    s.sBooklet = 1;
    s.sDuplex = 2;
    s.dwPagesPerSheet = 4;
    s.dwFitToOtherSize = 1;
    s.dwScalePage = 1;
    s.sScaling = 150;
    ui_->VUpdatePosterPrinting();
    EXPECT_EQ(sheet.Current("CVPosterPrinting"), u"FALSE");
    EXPECT_EQ(s.dwFitToOtherSize, 0u);
    EXPECT_EQ(s.dwScalePage, 0u);
    EXPECT_EQ(s.sScaling, 100);
    EXPECT_EQ(s.sBooklet, c.keepsLayout ? 1 : 0);
    EXPECT_EQ(s.sDuplex, c.keepsLayout ? 2 : 1);
    EXPECT_EQ(s.dwPagesPerSheet, c.keepsLayout ? 4u : 1u);
    EXPECT_EQ(sheet.Item("Duplex").Sel, 0);
    EXPECT_EQ(sheet.Item("PageOrder").Sel, c.reverse ? 1 : 0);
    EXPECT_EQ(ownOrder.Sel, c.reverse ? 1 : 0);
    Detach();
  }
}

// A banner paper listed under one of the named banner sizes of the string
// module is not handled as banner paper: the layout stays as it was.
TEST_F(PageHelpersTest, NamedBannerSizesKeepTheLayout) {
  for (UINT id : {1026u, 1027u, 1028u, 1029u, 3319u, 3320u}) {
    SCOPED_TRACE(id);
    RulesSheet sheet({{"PaperSize", {{u"Letter", u"Letter"}, {u"CV_BANNER_SHEET", u""}}, DMPUB_FORMNAME, 1},
                      {"Duplex", rulestest::Options({u"NONE", u"VERTICAL"}), DMPUB_DUPLEX, 1},
                      {"CVPosterPrinting", rulestest::Options({u"FALSE", u"TRUE"}), 0, 1}});
    Attach(sheet);
    WCHAR szName[256] = {};
    ASSERT_TRUE(ui_->m_UIContext.BLoadString(id, szName));  // the module has every name
    std::u16string name = szName;
    sheet.Item("PaperSize").pOptType->pOptParam[1].pData = name.data();
    PRIVATEDEVMODE& s = ui_->m_UIContext.m_UIState;
    s.sDuplex = 2;
    s.sScaling = 150;
    ui_->VUpdatePosterPrinting();
    EXPECT_EQ(sheet.Current("CVPosterPrinting"), u"TRUE");
    EXPECT_EQ(s.sDuplex, 2);
    EXPECT_EQ(s.sScaling, 150);
    Detach();
  }
}

// A page's choice becomes the document setting of its feature, and the
// plug-in that applied it the one the store reads current values through.
TEST_F(PageHelpersTest, AppliedChoicesBecomeTheDocumentSettings) {
  xmltest::XmlText doc(
      u"<device><helper><DocUISettings><DocSetting><name>Basics</name><persistent_features>"
      u"<persistent_feature persistence_type='always' feature_name='PaperSize'/>"
      u"<persistent_feature persistence_type='always' feature_name='Orientation'/>"
      u"</persistent_features></DocSetting></DocUISettings></helper></device>");
  CCVDocUISettings& store = ui_->m_QuickSets.m_DocUISettings;
  ASSERT_TRUE(store.BLoad(doc.Doc()));
  VSetCurrentPlugin(nullptr);
  ui_->VApplyDocUISetting(u"PaperSize", u"Poster 24x36", 5002);
  EXPECT_EQ(PGetCurrentPlugin(), ui_);
  WCHAR sz[64] = {};
  ASSERT_TRUE(store.BGetPersistentValue(u"Basics", u"PaperSize", sz, 64));
  EXPECT_EQ(std::u16string(sz), u"Poster 24x36");
  EXPECT_EQ(store.IGetPersistentIndex(u"Basics", u"PaperSize"), 5002);
  // without both texts nothing changes; a feature the settings do not name
  // is not kept
  ui_->VApplyDocUISetting(u"PaperSize", nullptr, 1);
  ui_->VApplyDocUISetting(nullptr, u"A4", 1);
  ui_->VApplyDocUISetting(u"Duplex", u"VERTICAL", 1);
  EXPECT_TRUE(store.BGetPersistentValue(u"Basics", u"PaperSize", sz, 64));
  EXPECT_EQ(std::u16string(sz), u"Poster 24x36");
  EXPECT_FALSE(store.BGetPersistentValue(u"Basics", u"Duplex", sz, 64));
  VSetCurrentPlugin(nullptr);
}

TEST_F(PageHelpersTest, CalibrationLinkIsRegisteredUnderThePrinterName) {
  RulesSheet sheet({});
  Attach(sheet);
  HKEY key = nullptr;
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PrinterCalibrationRef");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Corvane\\CV Printer Utility");
  EXPECT_FALSE(ui_->BRegisterCalibrationLink());  // no printer utility
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Corvane\\CV Printer Utility", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  std::u16string run = u"C:\\Utility\\pu.exe";
  RegSetValueExW(key, u"RunPU", 0, REG_SZ, reinterpret_cast<const BYTE*>(run.c_str()), DWORD((run.size() + 1) * 2));
  RegCloseKey(key);
  EXPECT_TRUE(ui_->BRegisterCalibrationLink());
  WCHAR sz[300] = {};
  DWORD cb = sizeof sz, type = 0;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PrinterCalibrationRef", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExW(key, u"CVX Office", nullptr, &type, reinterpret_cast<BYTE*>(sz), &cb), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(type, (DWORD)REG_SZ);
  // the link names the printer, as the print tickets carry it
  EXPECT_EQ(std::u16string(sz), u"C:\\Utility\\pu.exe?name=CVX Office&tabid=chromadesk_tab");
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Wow6432Node\\Corvane\\CV Printer Utility");
  Detach();
}

TEST_F(PageHelpersTest, OversizeFormsCopyThePrintersOwnPapers) {
  // a display name of the printer's forms (any case), and one that is none
  RulesSheet sheet({{"PaperSize", {{u"LETTER", u"letter"}, {u"X", u"No Such Paper"}}, DMPUB_FORMNAME}});
  Attach(sheet);
  CCVFormStore* store = CCVFormStore::PGetInstance();
  ASSERT_NE(store, nullptr);
  SHORT before = store->SGetFormCount(1, printer_);
  EXPECT_TRUE(ui_->BAddOversizeForms());
  EXPECT_EQ(store->SGetFormCount(1, printer_), before + 1);
  CVFORMENTRY form{};
  SHORT id = 0;
  ASSERT_TRUE(store->BFindFormByName(u"Oversize: letter", printer_, &form, &id));
  EXPECT_EQ(form.Size.cx, 215900);
  EXPECT_EQ(form.Size.cy, 279400);
  EXPECT_EQ(form.ImageableArea.left, 0);
  EXPECT_EQ(form.ImageableArea.right, 215900);
  EXPECT_EQ(form.ImageableArea.bottom, 279400);
  Detach();
}

// A command line of up to 511 characters is started whole; a longer one is
// refused with a box that shows it (a cut one would be another command).
TEST(LaunchProgram, StartsOnlyAWholeCommandLineAndNamesAFailure) {
  cvx::testing::ResetShell();
  cvx::testing::TakeMessageBoxes();
  const std::u16string fits = u"tool.exe " + std::u16string(502, u'a');  // 511 characters
  EXPECT_TRUE(BLaunchProgram(fits.c_str()));
  auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args.at(1), fits);
  EXPECT_TRUE(cvx::testing::TakeMessageBoxes().empty());
  for (size_t length : {512u, 600u}) {
    const std::u16string line = u"tool.exe " + std::u16string(length - 9, u'a');
    EXPECT_FALSE(BLaunchProgram(line.c_str())) << length;
    EXPECT_TRUE(cvx::testing::TakeShellCalls().empty()) << length;
    auto boxes = cvx::testing::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << length;
    EXPECT_EQ(boxes[0].text, line);
    EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
  }
  EXPECT_FALSE(BLaunchProgram(nullptr));
  // a program that cannot be started: a box whose text is the command line
  cvx::testing::SetShellCarryOut(true);
  cvx::testing::TakeMessageBoxes();
  EXPECT_FALSE(BLaunchProgram(u"/no/such/program --x"));
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"/no/such/program --x");
  EXPECT_EQ(boxes[0].type, (UINT)MB_OK);
  cvx::testing::SetShellCarryOut(false);
}

}  // namespace
