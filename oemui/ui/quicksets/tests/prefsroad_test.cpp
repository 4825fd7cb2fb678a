// Quick sets on the tool's road: a person picks a set on the Printing
// Shortcuts page of `cvx prefs` and presses OK; `cvx print` then prints with
// the stored defaults. The printer stream's job header is read back here.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/pages/shortcuts/customshortcuts.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/testing.h"
#include "testsupport/pjl.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {


class QuickSetPrefsRoad : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root=" + scratch_.path() + "/system"});
    return cvxtest::RunProgram(args, scratch_.path());
  }
  // The sample document printed with the stored defaults: the printer
  // stream, and its job header.
  std::string PrintedStream() {
    std::string out = scratch_.path() + "/job" + std::to_string(++jobs_) + ".prn";
    cvxtest::ProgramRun printed =
        Cvx({"print", "CVX Office", cvtest::SourceDir() + "/models/documents/shapes.emf", "-o", out});
    EXPECT_EQ(printed.status, 0) << printed.err;
    std::ifstream in(out, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::map<std::string, std::string> PrintedHeader() { return cvxtest::PjlSettings(PrintedStream()); }

  cvxtest::TempFolder scratch_{"cvx-quickset-prefs"};
  int jobs_ = 0;
};

TEST_F(QuickSetPrefsRoad, APickedSetIsStoredAndPrinted) {
  cvxtest::ProgramRun shown = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  // the simplified sheet: the core's page of items, then Printing Shortcuts,
  // Features and Color (three places, so Finishing has none)
  EXPECT_NE(shown.out.find("pages\n  Advanced\n  Printing Shortcuts\n  Features\n  Color\nitems\n"), std::string::npos)
      << shown.out;
  EXPECT_EQ(PrintedHeader()["DUPLEX"], "OFF");

  // The two-sided set turns duplex on; the everyday set (captured from the
  // printer's one-sided defaults) turns it off again.
  struct Case {
    const char* set;
    const char* feature;
    const char* duplex;
    const char* binding;  // null: no binding sent
  };
  const Case cases[] = {
      {"Two-sided (Duplex) Printing", "Duplex=VERTICAL", "ON", "LONGEDGE"},
      {"General Everyday Printing", "Duplex=NONE", "OFF", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    // the sheet as it closes, on the Printing Shortcuts page
    const std::string png = cvtest::BuildLibDir() + "/../quickset_shortcuts_page.png";
    cvxtest::ProgramRun picked = Cvx({"prefs", "CVX Office", "--quickset", c.set, "--png", png});
    ASSERT_EQ(picked.status, 0) << picked.err;
    EXPECT_TRUE(std::ifstream(png).good());
    EXPECT_NE(picked.out.find(std::string("\n  ") + c.feature + "\n"), std::string::npos) << picked.out;
    EXPECT_NE(picked.out.find("stored as the printer's defaults"), std::string::npos);
    auto header = PrintedHeader();
    EXPECT_EQ(header["DUPLEX"], c.duplex);
    if (c.binding) EXPECT_EQ(header["BINDING"], c.binding);
    else EXPECT_EQ(header.count("BINDING"), 0u);
  }
}

TEST_F(QuickSetPrefsRoad, AnUnknownSetIsRefusedAndNothingIsStored) {
  ASSERT_EQ(Cvx({"prefs", "CVX Office", "--quickset", "Two-sided (Duplex) Printing"}).status, 0);
  cvxtest::ProgramRun refused = Cvx({"prefs", "CVX Office", "--quickset", "No Such Set"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("the sheet offers no quick set \"No Such Set\""), std::string::npos) << refused.err;
  EXPECT_EQ(PrintedHeader()["DUPLEX"], "ON");
}

// A set of the user's with a watermark, a paper type and a HueGuard choice,
// picked on the Printing Shortcuts page and kept with OK: the defaults the
// next job prints with carry each of them, and the job header the paper
// type and the HueGuard choice.
TEST_F(QuickSetPrefsRoad, ASetsWatermarkPaperTypeAndHueGuardChoiceReachTheJob) {
  ASSERT_EQ(Cvx({"printers"}).status, 0);  // installed: the pool is built
  const std::string root = scratch_.path() + "/system";
  const std::string before = cvx::testing::SystemRoot();
  std::u16string name = u"CVX Office";
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  const LPCWSTR key = u"CVPresetRoot\\PresetPoolData";

  // The set, stored in the printer's pool as a saved one: the factory set
  // with the built-in "Confidential" watermark, glossy photo paper and the
  // text halftone "Detail".
  cvx::testing::SetSystemRoot(root);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, &all));
  DWORD type = 0, cb = 0;
  GetPrinterDataExW(h, key, u"PresetPool:0", &type, nullptr, 0, &cb);
  std::vector<BYTE> factory(cb);
  ASSERT_EQ(GetPrinterDataExW(h, key, u"PresetPool:0", &type, factory.data(), cb, &cb), DWORD(ERROR_SUCCESS));
  CCVQuickSetManager m;
  CCVQuickSet set{};
  ASSERT_TRUE(m.BParseQuickSet(factory.data(), cb, &set));
  lstrcpynW(set.szName, u"Proof on Photo Paper", CV_QS_NAME_CCH);
  set.dwFlags = QSF_USER;
  lstrcpynW(set.Settings.szWatermarkName, u"Confidential", 256);
  CCVQuickSetManager::VSetPairOption(set.pPairs, u"MediaType", u"CV_PHOTO_GLOSSY");
  CCVQuickSetManager::VSetPairOption(set.pPairs, u"CVHueGuard_Text_Halftone", u"Detail");
  BYTE* pb = nullptr;
  ASSERT_TRUE(m.BSerializeQuickSet(&pb, &set));
  EXPECT_EQ(SetPrinterDataExW(h, key, u"PresetPool:9", REG_BINARY, pb, set.dwSize), DWORD(ERROR_SUCCESS));
  LocalFree(pb);
  // The Printing Shortcuts page lists a saved set as a custom shortcut, made
  // from one of the printer's shortcuts.
  CCVCustomShortcut shortcut{};
  lstrcpynW(shortcut.szName, u"Proof on Photo Paper", 256);
  lstrcpynW(shortcut.szBaseName, u"General Everyday Printing", 256);
  BYTE* pbShortcut = nullptr;
  const DWORD cbShortcut = DwSerializeCustomShortcut(&pbShortcut, shortcut);
  ASSERT_NE(cbShortcut, 0u);
  EXPECT_EQ(SetPrinterDataExW(h, CV_CUSTOM_SHORTCUT_KEY, u"Proof on Photo Paper", REG_BINARY, pbShortcut, cbShortcut),
            DWORD(ERROR_SUCCESS));
  LocalFree(pbShortcut);
  CCVQuickSetManager::VFreePairList(&set.pPairs);
  ClosePrinter(h);
  cvx::testing::SetSystemRoot(before);

  cvxtest::ProgramRun picked = Cvx({"prefs", "CVX Office", "--quickset", "Proof on Photo Paper"});
  ASSERT_EQ(picked.status, 0) << picked.err;
  EXPECT_NE(picked.out.find("\n  MediaType=CV_PHOTO_GLOSSY\n"), std::string::npos) << picked.out;
  EXPECT_NE(picked.out.find("\n  CVHueGuard_Text_Halftone=Detail\n"), std::string::npos) << picked.out;

  // The defaults' private part: the editor's "Confidential" watermark, on.
  cvx::testing::SetSystemRoot(root);
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  cb = 0;
  GetPrinterW(h, 8, nullptr, 0, &cb);
  std::vector<BYTE> info(cb);
  const bool read = GetPrinterW(h, 8, info.data(), cb, &cb) != FALSE;
  ClosePrinter(h);
  cvx::testing::SetSystemRoot(before);
  ASSERT_TRUE(read);
  const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_8W*>(info.data())->pDevMode;
  ASSERT_GE(dm->dmDriverExtra, CV_PACKED_DEVMODE_SIZE);
  const BYTE* packed = reinterpret_cast<const BYTE*>(dm) + dm->dmSize + dm->dmDriverExtra - CV_PACKED_DEVMODE_SIZE;
  std::vector<BYTE> image(sizeof(PRIVATEDEVMODE));
  DWORD cbImage = DWORD(image.size());
  ASSERT_TRUE(CCVCommon::BDecompressPrivateBlock(packed, image.data(), &cbImage));
  const auto* pdm = reinterpret_cast<const PRIVATEDEVMODE*>(image.data());
  EXPECT_EQ(std::u16string(pdm->szWatermarkName), u"Confidential");
  EXPECT_EQ(std::u16string(pdm->szWatermarkText), u"Confidential");
  EXPECT_EQ(pdm->dwWatermarkOn, 1u);
  // and the job prints with them
  std::map<std::string, std::string> header = PrintedHeader();
  EXPECT_EQ(header["MEDIATYPE"], "GLOSSY");
  EXPECT_EQ(header["TEXTHALFTONE"], "DETAIL");
}

}  // namespace
