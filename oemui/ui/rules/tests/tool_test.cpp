// The tables and words the UI writes, seen through the cvx program as a
// user sees them: the printer data of a freshly installed sample printer,
// and the RAW-spooling word of the DEVMODE that `cvx prefs` stores. The
// stored DEVMODE's private part is unpacked here from its published form:
// the last 6012 bytes of the driver's extra bytes, a 12-byte header (its
// size first), then the zlib stream of the 8120-byte working form.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/spooler/winspool.h"
#include "platform/testing.h"
#include "testsupport/program.h"
#include "testsupport/system_folder.h"

namespace {

class UiToolTest : public ::testing::Test {
 protected:
  cvxtest::ProgramRun Cvx(std::vector<std::string> args) {
    args.insert(args.begin(), {cvxtest::BuildProgram("cvx"), "--root", root_});
    return cvxtest::RunProgram(args, scratch_.path());
  }

  // The values `cvx printer-data` lists: for each name the type and the
  // value as printed ("0x00000003 (3)", a list ["a", "b"], or the bytes of
  // a binary value read back from its hex lines).
  struct Listed {
    std::string type;
    std::string text;
    std::vector<unsigned> bytes;
  };
  static std::map<std::string, Listed> ParseListing(const std::string& out) {
    std::map<std::string, Listed> values;
    std::string current;
    size_t at = 0;
    while (at < out.size()) {
      size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      std::string line = out.substr(at, end - at);
      at = end + 1;
      if (line.rfind("  \"", 0) == 0) {
        size_t close = line.find('"', 3);
        size_t eq = line.find(" = ", close);
        if (close == std::string::npos || eq == std::string::npos) continue;
        current = line.substr(3, close - 3);
        std::string rest = line.substr(eq + 3);
        size_t space = rest.find(' ');
        values[current] = {rest.substr(0, space), space == std::string::npos ? "" : rest.substr(space + 1), {}};
      } else if (line.rfind("      ", 0) == 0 && !current.empty()) {
        for (size_t i = 6; i + 1 < line.size(); i += 3) values[current].bytes.push_back(std::stoul(line.substr(i, 2), nullptr, 16));
      } else {
        current.clear();
      }
    }
    return values;
  }

  // The private working form of a printer's stored DEVMODE.
  std::vector<BYTE> StoredPrivateDevmode(const std::u16string& printer) {
    cvx::testing::SetSystemRoot(root_);
    std::u16string name = printer;
    HANDLE h = nullptr;
    std::vector<BYTE> work;
    if (!OpenPrinterW(name.data(), &h, nullptr)) {
      ADD_FAILURE() << "cannot open the printer";
      return work;
    }
    DWORD need = 0;
    GetPrinterW(h, 2, nullptr, 0, &need);
    std::vector<BYTE> info(need);
    if (need > 0 && GetPrinterW(h, 2, info.data(), need, &need)) {
      const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
      if (pdm != nullptr && pdm->dmDriverExtra >= 6012) {
        const BYTE* part = reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize + pdm->dmDriverExtra - 6012;
        uint32_t size = 0;
        std::memcpy(&size, part, 4);
        EXPECT_EQ(size, 6012u);
        work.resize(8120);
        uLongf cb = work.size();
        if (uncompress(work.data(), &cb, part + 12, 6012 - 12) != Z_OK || cb != 8120) {
          ADD_FAILURE() << "the private part does not unpack";
          work.clear();
        }
      } else {
        ADD_FAILURE() << "the stored DEVMODE has no private part";
      }
    }
    ClosePrinter(h);
    return work;
  }

  cvxtest::TempFolder scratch_{"cvx-ui-tables"};
  std::string root_ = scratch_.path() + "/system";
};

TEST_F(UiToolTest, InstallationWritesTheTablesTheOtherModulesRead) {
  cvxtest::ProgramRun run = Cvx({"printer-data", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  auto v = ParseListing(run.out);
  auto dword = [&](const std::string& name) { return v[name].type == "REG_DWORD" ? v[name].text : "<" + v[name].type + ">"; };
  // Papers needing manual duplex: ENV_10, ENV_DL, A6 (DMPAPER 20, 27, 70)
  EXPECT_EQ(dword("CVFormCount"), "0x00000003 (3)");
  EXPECT_EQ(v["CVFORMINFOREGDATA"].bytes, (std::vector<unsigned>{0x14, 0, 0, 0, 0x1b, 0, 0, 0, 0x46, 0, 0, 0}));
  // Media needing manual duplex: the description's media ids 3 and 260
  EXPECT_EQ(dword("CVMediaTypeCountRegKey"), "0x00000002 (2)");
  EXPECT_EQ(v["CVMediaTypeInfoRegKey"].bytes, (std::vector<unsigned>{3, 0, 0, 0, 4, 1, 0, 0}));
  // Constrained papers: TABLOID and A3 (DMPAPER 3 and 8)
  EXPECT_EQ(dword("CVConstraintFormCount"), "0x00000002 (2)");
  EXPECT_EQ(v["CVCONSTRAINTFORMINFOREGDATA"].bytes, (std::vector<unsigned>{3, 0, 0, 0, 8, 0, 0, 0}));
  // Resolution options 300dpi, 600dpi, 1200dpi
  EXPECT_EQ(v["CVResolutions"].type, "REG_MULTI_SZ");
  EXPECT_EQ(v["CVResolutions"].text, "[\"300\", \"600\", \"1200\"]");
  EXPECT_EQ(dword("CVResolutionsCount"), "0x00000003 (3)");
  // The helper document's custom sizes: 3 x 5 to 8.5 x 14 in.
  EXPECT_EQ(dword("CVCustomMinWidth"), "0x000129a8 (76200)");
  EXPECT_EQ(dword("CVCustomMaxWidth"), "0x00034b5c (215900)");
  EXPECT_EQ(dword("CVCustomMinLength"), "0x0001f018 (127000)");
  EXPECT_EQ(dword("CVCustomMaxLength"), "0x00056d10 (355600)");
  EXPECT_EQ(dword("MaxPaperWidth"), "0x0000086f (2159)");
  EXPECT_EQ(dword("CVCustomPaperSizeCount"), "0x00000001 (1)");
  EXPECT_EQ(v["CVCustomPaperSizeDimensions"].text, "[\"3x5x8.5x14\"]");
}

// The RAW-spooling word (offset 7304) of the DEVMODE the preferences store:
// the raster sample sends its jobs as 24-bit bitmaps, which never go RAW;
// the vector sample does once every setting that needs the EMF road is off.
// The word is worked out when the sheet opens (and when its pages change),
// so each setting is stored by one run and its word by the next.
TEST_F(UiToolTest, PreferencesStoreWhetherTheJobMaySpoolRaw) {
  auto spoolWord = [&](const std::u16string& printer) {
    std::vector<BYTE> work = StoredPrivateDevmode(printer);
    uint32_t w = 0xFFFFFFFF;
    if (work.size() == 8120) std::memcpy(&w, work.data() + 7304, 4);
    return w;
  };
  auto prefs = [&](const char* printer, std::vector<std::string> sets) {
    std::vector<std::string> args = {"prefs", printer};
    for (const std::string& s : sets) args.insert(args.end(), {"--set", s});
    for (int run = 0; run < 2; run++) {
      cvxtest::ProgramRun r = Cvx(args);
      ASSERT_EQ(r.status, 0) << r.err;
    }
  };
  const std::vector<std::string> neutral = {"CVSpeedMech=FALSE", "CVContrast=On", "CVShadowLift=On",
                                            "CVSharpness=On", "CVSmoothing=On"};
  prefs("CVX Raster", neutral);
  prefs("CVX Office", neutral);
  EXPECT_EQ(spoolWord(u"CVX Raster"), 0u);
  EXPECT_EQ(spoolWord(u"CVX Office"), 1u);
  prefs("CVX Office", {"CVContrast=Off"});
  EXPECT_EQ(spoolWord(u"CVX Office"), 0u);
}

// Grayscale chosen in the preferences (its item is one the pages present,
// so cvx hands it over in the DEVMODE the sheet opens on): the apply of the
// items makes the stored public dmColor monochrome and sets the private
// print-in-grey word; the caption shows the driver's version once.
TEST_F(UiToolTest, PreferencesStoreGrayscaleAndTheCaptionShowsTheVersion) {
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Office", "--set", "ColorMode=Mono"});
  ASSERT_EQ(run.status, 0) << run.err;
  size_t at = run.out.find("caption\n  ");
  ASSERT_NE(at, std::string::npos) << run.out;
  std::string caption = run.out.substr(at + 10, run.out.find('\n', at + 10) - at - 10);
  EXPECT_EQ(caption, "CVX Office Printing Preferences (1.0.21)");

  cvx::testing::SetSystemRoot(root_);
  std::u16string name = u"CVX Office";
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(name.data(), &h, nullptr));
  DWORD need = 0;
  GetPrinterW(h, 2, nullptr, 0, &need);
  std::vector<BYTE> info(need);
  ASSERT_TRUE(GetPrinterW(h, 2, info.data(), need, &need));
  const DEVMODEW* pdm = reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pDevMode;
  ASSERT_NE(pdm, nullptr);
  EXPECT_EQ(pdm->dmColor, DMCOLOR_MONOCHROME);
  ClosePrinter(h);
  std::vector<BYTE> work = StoredPrivateDevmode(u"CVX Office");
  ASSERT_EQ(work.size(), 8120u);
  uint32_t gray = 0;
  std::memcpy(&gray, work.data() + 188, 4);
  EXPECT_EQ(gray, 1u);

  // and back to colour
  run = Cvx({"prefs", "CVX Office", "--set", "ColorMode=24bpp"});
  ASSERT_EQ(run.status, 0) << run.err;
  work = StoredPrivateDevmode(u"CVX Office");
  ASSERT_EQ(work.size(), 8120u);
  std::memcpy(&gray, work.data() + 188, 4);
  EXPECT_EQ(gray, 0u);
}

// The filter leaves the rows the pages do not present; the features it
// hides are still settings of the preferences and of a job.
TEST_F(UiToolTest, PreferencesListOnlyTheRowsTheFilterLeaves) {
  cvxtest::ProgramRun run = Cvx({"prefs", "CVX Office"});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* hidden : {"\n  Color Mode: ", "\n  Resolution: ", "\n  Media Type: ", "\n  Print Quality: ",
                             "\n  Contrast Enhancement: ", "\n  Print in Grayscale: "})
    EXPECT_EQ(run.out.find(hidden), std::string::npos) << hidden;
  EXPECT_NE(run.out.find("\n  Paper Size: Letter\n"), std::string::npos);
  EXPECT_NE(run.out.find("\n  ColorMode=24bpp\n"), std::string::npos);
}

}  // namespace
