// The colour-preset list, the media names the device and the user give, the
// device status, the help entries of installable options, the selection
// cache and the tool launchers, on a sheet of driver items.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/rules/tests/rules_sheet.h"
#include "oemui/ui/core/uicontext.h"
#include "platform/registry/registry.h"
#include "platform/spooler/winspool.h"
#include "platform/testing.h"

namespace {

using rulestest::FeatureSpec;
using rulestest::Option;
using rulestest::Options;
using rulestest::RulesSheet;

struct Node {
  int kind;
  std::u16string name;
  int number1, number2;
  std::u16string text;
};

std::vector<Node> Presets(CCVUIContext& ctx) {
  std::vector<Node> out;
  for (HueGuardOptionNode* n = ctx.m_pPresetHead; n != nullptr; n = n->pNext) {
    out.push_back({n->iKind, n->iKind == 3 ? std::u16string(n->szName) : std::u16string(n->szName), n->iNumber1,
                   n->iNumber2, n->szText});
    if (n->pNext != nullptr) {
      EXPECT_EQ(n->pNext->pPrevious, n);
    }
  }
  return out;
}

// Two preset features sharing their group: one header, then each
// sub-setting with its options (positions 3 on; the last one dropped under
// PostScript). The features are found by their keyword, whatever their
// display name.
TEST(ColourPresets, GroupsSubSettingsAndOptions) {
  for (DWORD pdl : {CV_PDL_CVGL2, CV_PDL_PS}) {
    RulesSheet sheet({{"CVHueGuard", Options({u"Auto", u"Manual"})},
                      {"CVHueGuard_Vivid_Sky", Options({u"x_7_9", u"y_11", u"z_Blue", u"Deep", u"Light"}), 0, 4},
                      {"CVHueGuard_Vivid_Skin", Options({u"x_7_8", u"y_12", u"z_Rose", u"Warm"}), 0, 3},
                      {"CVOther", Options({u"a", u"b", u"c", u"d"})}});
    sheet.work_.dwPDLType = pdl;
    sheet.Item("CVHueGuard_Vivid_Sky").HelpIndex = 321;
    ASSERT_TRUE(sheet.context.BApplyFeatureOptionPresets());
    std::vector<Node> nodes = Presets(sheet.context);
    std::vector<std::pair<int, std::u16string>> shape;
    for (const Node& n : nodes) shape.push_back({n.kind, n.name});
    if (pdl == CV_PDL_CVGL2) {
      EXPECT_EQ(shape, (std::vector<std::pair<int, std::u16string>>{
                           {1, u"Vivid"}, {2, u"Sky"}, {3, u"Deep"}, {3, u"Light"}, {2, u"Skin"}, {3, u"Warm"}}));
    } else {
      EXPECT_EQ(shape, (std::vector<std::pair<int, std::u16string>>{{1, u"Vivid"}, {2, u"Sky"}, {3, u"Deep"}, {2, u"Skin"}}));
    }
    ASSERT_GE(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].number1, 7);    // token 1 of option 0's keyword
    EXPECT_EQ(nodes[0].number2, 321);  // the item's help index
    EXPECT_EQ(nodes[1].number1, 9);    // token 2 of option 0's keyword
    EXPECT_EQ(nodes[1].number2, 11);   // token 1 of option 1's keyword
    EXPECT_EQ(nodes[1].text, u"Blue");
    EXPECT_EQ(sheet.context.m_pPresetHead->pNext->iIndex, 1);  // selection 4 - 3
    EXPECT_TRUE(sheet.Item("CVHueGuard_Vivid_Sky").Flags & OPTIF_HIDE);
    EXPECT_TRUE(sheet.Item("CVHueGuard").Flags & OPTIF_HIDE);
    EXPECT_FALSE(sheet.Item("CVOther").Flags & OPTIF_HIDE);

    // the index list follows the preset list it was built from
    sheet.context.VBuildPresetIndexList();
    sheet.Item("CVHueGuard_Vivid_Sky").Sel = 3;
    sheet.context.m_pPresetHead->pNext->iIndex = 0;
    sheet.context.VCopyPresetIndexes();
    size_t count = 0;
    for (PresetIndexNode* i = sheet.context.m_pPresetIndexList; i != nullptr; i = i->pNext) count++;
    EXPECT_EQ(count, nodes.size());
    EXPECT_EQ(sheet.context.m_pPresetIndexList->pNext->iIndex, 0);
    sheet.context.VFreePresetIndexList();
    EXPECT_EQ(sheet.context.m_pPresetIndexList, nullptr);
  }
}

// The device status: the last "VSTATUS" or "S" entry, its first two
// characters one hexadecimal byte, each further one a digit.
TEST(DeviceStatus, DecodesTheLastStatusEntry) {
  CVSTATUSRECORD r{};
  ASSERT_TRUE(CCVUIContext::BDecodeStatusString("A:1;VSTATUS:000089A1z;B:2", &r));
  EXPECT_EQ(r.aiEntry[0], 0);
  EXPECT_EQ(r.aiEntry[3], 8);   // character 4: a duplex unit
  EXPECT_EQ(r.aiEntry[6], 1);   // character 7: tray 2
  EXPECT_EQ(r.aiEntry[7], 0);   // 'z' is no digit
  ASSERT_TRUE(CCVUIContext::BDecodeStatusString("VSTATUS:0000700;S:FF0C", &r));
  EXPECT_EQ(r.aiEntry[0], 255);
  EXPECT_EQ(r.aiEntry[1], 0);
  EXPECT_EQ(r.aiEntry[2], 12);
  ASSERT_TRUE(CCVUIContext::BDecodeStatusString("X:1", &r));
  EXPECT_EQ(r.aiEntry[3], 0);
  EXPECT_FALSE(CCVUIContext::BDecodeStatusString(nullptr, &r));
}

// A marker before a constrained entry's text is taken off; a text without
// it stays.
TEST(MediaNames, MarkerPrefix) {
  WCHAR marked[256] = u"<< Glossy";
  WCHAR plain[256] = u"Glossy";
  EXPECT_TRUE(CCVUIContext::BHasMarkerPrefix(marked));
  EXPECT_TRUE(CCVUIContext::BStripMarkerPrefix(marked));
  EXPECT_EQ(std::u16string(marked), u"Glossy");
  EXPECT_FALSE(CCVUIContext::BStripMarkerPrefix(plain));
  EXPECT_EQ(std::u16string(plain), u"Glossy");
}

// The selection cache keeps the entry of a feature without an item; the
// driver's preview wins over the device's when both exist.
TEST(SelectionCache, FeaturesWithoutItemsKeepTheirEntry) {
  RulesSheet sheet({{"OutputBin", Options({u"A", u"B", u"C"}), 0, 2},
                    {"CVEWSPrintPreview", Options({u"Off", u"On"})},
                    {"CVPrintPreview", Options({u"Off", u"On"})}});
  sheet.context.m_aiSelectionCache[0] = 42;  // "PrintQualityGroup": no item
  sheet.context.VCacheOptionSelections();
  EXPECT_EQ(sheet.context.ICachedSelection(u"PrintQualityGroup"), 42);
  EXPECT_EQ(sheet.context.ICachedSelection(u"OutputBin"), 2);
  EXPECT_EQ(sheet.context.m_iPreviewKind, 1);
}

class PrinterRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "launchers" + std::to_string(++n);
    setup.modules = {"unidrvui", "cvxui", "cvxstrings", "cvxuires", "cvxprocessor"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    driver_ = installed.driverName;
    std::u16string name = u"CVX Office";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer_, nullptr));
    cvx::testing::ResetShell();
    cvx::testing::TakeMessageBoxes();
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    cvx::testing::ResetShell();
  }
  static void SetText(HKEY root, const std::u16string& key, LPCWSTR value, const std::u16string& text) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueExW(h, value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   DWORD((text.size() + 1) * sizeof(WCHAR)));
    RegCloseKey(h);
  }
  std::vector<std::u16string> Launched() {
    std::vector<std::u16string> lines;
    for (const auto& c : cvx::testing::TakeShellCalls())
      if (c.function == "CreateProcessW" && c.args.size() >= 2) lines.push_back(c.args[1]);
    return lines;
  }
  RulesSheet Sheet() {
    return RulesSheet({{"PSServicesOption", {{u"LaunchToolBox", u"/status"}, {u"Other", u""}}}});
  }
  HANDLE printer_ = nullptr;
  std::u16string driver_;
};

// The toolbox path the installation left: relative to the driver's
// version-3 folder, ".exe" added, the printer and the argument after it;
// an absolute one as it stands.
TEST_F(PrinterRulesTest, ToolboxFromTheInstalledPath) {
  WCHAR dir[MAX_PATH] = {};
  DWORD cb = 0;
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir), sizeof dir, &cb));
  const std::u16string key = u"SOFTWARE\\Corvane\\CVIM Printing System Config\\" + driver_;
  for (auto [path, program] : {std::pair<std::u16string, std::u16string>{u"Tools\\tbx.exe", std::u16string(dir) + u"\\3\\Tools\\tbx.exe"},
                               {u"C:\\x\\tbx", u"C:\\x\\tbx.exe"}}) {
    SetText(HKEY_LOCAL_MACHINE, key, u"ToolboxPath", path);
    RulesSheet sheet = Sheet();
    sheet.Printer(printer_, u"CVX Office");
    EXPECT_TRUE(sheet.context.BLaunchToolbox(0));
    EXPECT_EQ(Launched(), (std::vector<std::u16string>{u"\"" + program + u"\" \"CVX Office\" /status"}));
  }
}

// Whatever browser handles the web links, the launch goes ahead; only an
// empty open command stops it, with a message.
TEST_F(PrinterRulesTest, BrowserCheckStopsOnlyForAnEmptyOpenCommand) {
  RulesSheet sheet = Sheet();
  sheet.Printer(printer_, u"CVX Office");
  SetText(HKEY_CLASSES_ROOT, u"http\\shell\\open\\ddeexec\\Application", nullptr, u"SomeBrowser");
  SetText(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", nullptr, u"browser.exe \"%1\"");
  EXPECT_TRUE(sheet.context.BLaunchWithBrowserCheck(0, u"\"C:\\t\\tool.exe\""));
  EXPECT_EQ(Launched(), (std::vector<std::u16string>{u"\"C:\\t\\tool.exe\""}));
  SetText(HKEY_CLASSES_ROOT, u"http\\shell\\open\\command", nullptr, u"");
  EXPECT_FALSE(sheet.context.BLaunchWithBrowserCheck(0, u"\"C:\\t\\tool.exe\""));
  EXPECT_TRUE(Launched().empty());
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, u"Unable to perform the operation");
}

// The device's list of the user's media names the blank placeholders in
// order; more placeholders than names keep their blank.
TEST_F(PrinterRulesTest, UserMediaNameThePlaceholders) {
  const std::u16string list(u"Canvas One\0Rag Two\0\0", 20);
  CCVUIBase::BEnsureRestrictedUserGuid(u"CVX Office");  // (the per-user key of this printer)
  ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", u"UserDefinedMedia",
                                       reinterpret_cast<const BYTE*>(list.data()), DWORD(list.size() * sizeof(WCHAR)),
                                       REG_MULTI_SZ));
  RulesSheet sheet({{"MediaType", {{u"PLAIN", u"Plain"}, {u"U1", u" "}, {u"U2", u" "}, {u"U3", u" "}}, DMPUB_MEDIATYPE}});
  sheet.Printer(printer_, u"CVX Office");
  sheet.Param()->hOEMHeap = GetProcessHeap();
  LPWSTR names[256] = {};
  DWORD c = 0;
  EXPECT_EQ(sheet.context.IApplyUserDefinedMediaNames(names, &c), 0);
  const OPTPARAM* op = sheet.Item("MediaType").pOptType->pOptParam;
  EXPECT_EQ(std::u16string(op[1].pData), u"Canvas One");
  EXPECT_EQ(std::u16string(op[2].pData), u"Rag Two");
  EXPECT_EQ(std::u16string(op[3].pData), u" ");
  ASSERT_EQ(c, 2u);
  EXPECT_EQ(std::u16string(names[1]), u"Rag Two");
  for (DWORD i = 0; i < c; i++) LocalFree(names[i]);
}

// The papers of the printer's paper list name the placeholders left blank,
// one kind at a time: the custom papers first, in their order, the extended
// ones after them; a kind's records used up leave the rest blank.
TEST_F(PrinterRulesTest, PaperListPapersNameThePlaceholdersByKind) {
  const CVMEDIARECORD records[] = {
      {u"Canvas A", u"CUSTOM"}, {u"Gloss B", u"CV_EXTENDED_MEDIA"}, {u"Film C", u"CUSTOM"}, {u"Plain D", u"PLAIN"}};
  RulesSheet sheet(
      {{"MediaType", {{u"PLAIN", u"Plain"}, {u"C1", u" "}, {u"C2", u" "}, {u"C3", u" "}, {u"C4", u" "}}, DMPUB_MEDIATYPE}});
  sheet.Printer(printer_, u"CVX Office");
  sheet.Param()->hOEMHeap = GetProcessHeap();
  auto names = [&] {
    std::vector<std::u16string> out;
    const OPTTYPE* t = sheet.Item("MediaType").pOptType;
    for (int i = 1; i < t->Count; i++) out.push_back(t->pOptParam[i].pData);
    return out;
  };
  EXPECT_EQ(sheet.context.IApplyCustomMediaNames(4, records), 0);
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Canvas A", u"Film C", u" ", u" "}));
  EXPECT_EQ(sheet.context.IApplyExtendedMediaNames(4, records), 0);
  EXPECT_EQ(names(), (std::vector<std::u16string>{u"Canvas A", u"Film C", u"Gloss B", u" "}));
}

// An installable option's help entry: the number after "HelpIndex" and one
// separator in the last option's name becomes the item's help index and
// the entry is hidden; a name too short to hold a number gives none.
TEST_F(PrinterRulesTest, HelpEntriesOfInstallableOptions) {
  std::u16string name = u"CVX Office", value = u"InstallationComplete";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  DWORD zero = 0;
  SetPrinterDataW(admin, value.data(), REG_DWORD, reinterpret_cast<LPBYTE>(&zero), sizeof zero);
  ClosePrinter(admin);
  for (auto [helpName, index, hidden] : {std::tuple<const char16_t*, DWORD, bool>{u"HelpIndex_4711", 4711, true},
                                         {u"HelpIndex", 0, false}}) {
    RulesSheet sheet({{"Tray3", {{u"NOTINSTALLED", u"Not Installed"}, {u"INSTALLED", u"Installed"}, {u"HelpIndex", helpName}}}});
    sheet.Printer(printer_, u"CVX Office");
    std::u16string itemName = u"Tray 3";
    sheet.Item("Tray3").pName = itemName.data();
    OIEXT ext{};
    sheet.context.BInitInstallableOptionItems(&ext, OEMCUIP_PRNPROP, nullptr);
    EXPECT_EQ(sheet.Item("Tray3").HelpIndex, index) << std::string(helpName, helpName + 9);
    EXPECT_EQ((sheet.Item("Tray3").pOptType->pOptParam[2].Flags & OPTPF_HIDE) != 0, hidden);
    EXPECT_EQ(sheet.Item("Tray3").pOIExt, hidden ? &ext : nullptr);
  }
}

// A pre-configured watermark outside the four known ones is taken as the
// name and text itself and stored in the queue's pool as entry 4; a locked
// feature reads "Lock" in any case.
TEST_F(PrinterRulesTest, PreconfiguredWatermarkAndLocks) {
  std::u16string name = u"CVX Office";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  HANDLE admin = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  auto setText = [&](LPCWSTR key, LPCWSTR value, const std::u16string& text) {
    ASSERT_EQ(SetPrinterDataExW(admin, key, value, REG_SZ, reinterpret_cast<BYTE*>(const_cast<char16_t*>(text.c_str())),
                                DWORD((text.size() + 1) * sizeof(WCHAR))),
              (DWORD)ERROR_SUCCESS);
  };
  setText(u"PCFDriverData\\Printing\\DevModeItems", u"Watermarks", u"Top Secret");
  setText(u"PCFLockData\\Printing", u"Duplex", u"lock");
  setText(u"PCFLockData\\Printing", u"PaperSize", u"Unlocked");
  RulesSheet sheet({});
  sheet.Printer(admin, u"CVX Office");
  EXPECT_TRUE(sheet.context.BApplyPreconfigWatermark());
  EXPECT_EQ(std::u16string(sheet.work_.szWatermarkName), u"Top Secret");
  EXPECT_EQ(std::u16string(sheet.work_.szWatermarkText), u"Top Secret");
  DWORD type = 0, need = 0;
  EXPECT_EQ(GetPrinterDataExW(admin, u"CVPresetRoot\\WatermarkPoolData", u"WatermarkPool:4", &type, nullptr, 0, &need),
            (DWORD)ERROR_MORE_DATA);
  EXPECT_EQ(type, (DWORD)REG_BINARY);
  EXPECT_EQ(need, 1568u);
  LPWSTR text = nullptr;
  EXPECT_TRUE(CCVUIContext::BIsPreconfigValueLocked(admin, u"PCFLockData\\Printing", u"Duplex", &text));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"lock");
  LocalFree(text);
  EXPECT_FALSE(CCVUIContext::BIsPreconfigValueLocked(admin, u"PCFLockData\\Printing", u"PaperSize", nullptr));
  EXPECT_FALSE(CCVUIContext::BIsPreconfigValueLocked(admin, u"PCFLockData\\Printing", u"Missing", nullptr));
  ClosePrinter(admin);
}

// Without its strings the confirmation shows the built-in texts.
TEST_F(PrinterRulesTest, ConfirmationWithoutStrings) {
  RulesSheet sheet = Sheet();
  sheet.context.IShowConfirmBox(5157, 5162, 5163, MB_OKCANCEL, nullptr);
  auto boxes = cvx::testing::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Factory Defaults");
  EXPECT_EQ(boxes[0].text, u"Hello \n \n There");
}

}  // namespace
