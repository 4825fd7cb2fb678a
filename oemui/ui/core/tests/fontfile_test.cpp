// Soft fonts: PFM files built here from the format's field offsets, read by
// the one bounded reader (broken ones refused without reading outside them),
// and a good one installed into a new font file whose header, directory,
// data header and metrics block are checked at the offsets of the format.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/tests/testsupport.h"
#include "oemui/ui/core/fontfile.h"
#include "oemui/ui/core/tests/pfm_builder.h"
#include "platform/base/paths.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

using pfmtest::Bytes;
using pfmtest::Get16;
using pfmtest::Get32;
using pfmtest::MakePfm;
using pfmtest::PfmShape;
using pfmtest::Put16;
using pfmtest::Put32;

std::u16string WideAt(const Bytes& b, size_t at) {
  std::u16string s;
  while (at + 1 < b.size() && Get16(b, at) != 0) {
    s.push_back((char16_t)Get16(b, at));
    at += 2;
  }
  return s;
}

TEST(FontMetricsReader, BrokenFilesAreRefusedWithinTheirBytes) {
  const Bytes good = MakePfm({});
  cvxui::CVPFMFONT font;
  ASSERT_TRUE(cvxui::ParsePfm(good.data(), good.size(), &font));
  EXPECT_EQ(font.face, "Corvane Sans");
  EXPECT_EQ(font.widths.size(), 4u);
  EXPECT_EQ(font.kerning.size(), 3u);
  EXPECT_TRUE(cvxui::IsFontForPdl(font, cvxui::CV_FONT_PDL_PCL5));
  EXPECT_FALSE(cvxui::IsFontForPdl(font, cvxui::CV_FONT_PDL_PCL6));

  const size_t ext = 117 + 2 * 4;
  auto with = [&](auto change) {
    Bytes b = good;
    change(b);
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"last character below the first", with([](Bytes& b) { b[96] = 'A' - 1; })},
      {"a size past the end of the file", with([](Bytes& b) { Put32(b, 2, (unsigned)b.size() + 1); })},
      {"the face name offset past the end", with([](Bytes& b) { Put32(b, 105, (unsigned)b.size() + 40); })},
      {"extended metrics running past the end", with([&](Bytes& b) { Put32(b, ext + 2, (unsigned)b.size() - 10); })},
      {"a kerning table without its end", with([&](Bytes& b) {
         // the table starts 8 bytes before the end, where no zero character comes
         std::memset(b.data() + b.size() - 8, 'K', 8);
         Put32(b, ext + 14, (unsigned)b.size() - 8);
       })},
      {"selection data without its end", with([&](Bytes& b) { b.back() = 'T'; })},
      {"a driver information cut short", with([&](Bytes& b) { Put32(b, ext + 22, (unsigned)b.size() - 4); })},
      {"too short for a header", Bytes(good.begin(), good.begin() + 100)},
  };
  for (const auto& c : cases) {
    Bytes exact(c.bytes);  // exactly the file's bytes: a read beyond is caught by the sanitizer
    EXPECT_FALSE(cvxui::ParsePfm(exact.data(), exact.size(), &font)) << c.what;
  }
}

class FontFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "fontfile" + std::to_string(++n);
    setup.modules = {"cvxstrings"};
    auto installed = cvtest::InstallSamplePrinter(setup);
    ASSERT_EQ(installed.error, "");
    root_ = installed.root;
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(name_.data(), &printer_, &all));
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  std::u16string Write(const std::string& file, const Bytes& b) {
    std::string path = root_ + "/" + file;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), (std::streamsize)b.size());
    return cvx::base::WindowsPath(path);
  }
  std::u16string FontFilePath() {
    WCHAR sz[300] = {};
    DWORD type = 0, cb = 0;
    std::u16string value = u"ExternalFontFile";
    if (GetPrinterDataW(printer_, value.data(), &type, reinterpret_cast<LPBYTE>(sz), sizeof sz - 2, &cb) !=
        ERROR_SUCCESS)
      return {};
    return sz;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  std::string root_;
};

// One good PCL5 font among broken files and one for another language: a new
// ".UFF" file under "unifont", named in printer data, holds it alone.
TEST_F(FontFileTest, AGoodFontInstallsIntoANewFontFile) {
  Bytes broken = MakePfm({});
  broken[96] = 'A' - 1;
  Bytes xl = MakePfm({});
  std::string sel = "!R!XL!";
  std::memcpy(&xl[xl.size() - 18], sel.c_str(), sel.size() + 1);
  std::vector<std::u16string> files = {Write("broken.pfm", broken), Write("xl.pfm", xl),
                                       Write("good.pfm", MakePfm({})), Write("missing.pfm", {}) + u"x"};
  ASSERT_EQ(cvxui::IInstallFontFiles(printer_, cvxui::CV_FONT_PDL_PCL5, files), 1);
  std::u16string path = FontFilePath();
  std::u16string lower = path;
  CharLowerW(lower.data());
  EXPECT_NE(lower.find(u"\\spool\\drivers\\unifont\\"), std::u16string::npos);
  EXPECT_EQ(lower.substr(lower.size() - 4), u".uff");
  std::ifstream in(cvx::base::NativePath(path), std::ios::binary);
  Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(f.size(), 48u + 36u);
  // header
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "UFF1");
  EXPECT_EQ(Get32(f, 4), 0x00010001u);
  EXPECT_EQ(Get32(f, 8), 48u);
  EXPECT_EQ(Get32(f, 12), 1u);
  EXPECT_EQ(Get32(f, 16), 0u);
  EXPECT_EQ(Get32(f, 20), 0u);
  EXPECT_EQ(Get32(f, 24), 48u);
  EXPECT_EQ(Get32(f, 28), 1u);
  // directory entry at 48; the name at the next multiple of 8 after it (88)
  EXPECT_EQ(std::string(f.begin() + 48, f.begin() + 52), "FREC");
  EXPECT_EQ(Get16(f, 52), 36u);
  EXPECT_EQ(Get16(f, 54), 0u);
  EXPECT_EQ(Get16(f, 56), 0u);
  EXPECT_EQ(Get16(f, 58), 1u);
  EXPECT_EQ(std::string(f.begin() + 60, f.begin() + 64), "CVFI");
  EXPECT_EQ(Get32(f, 64), 88u);
  EXPECT_EQ(WideAt(f, 88), u"Corvane Sans");
  EXPECT_EQ(Get32(f, 68), 0u);
  // the name ends at 88 + 26 = 114: the data header at 120
  ASSERT_EQ(Get32(f, 72), 120u);
  EXPECT_EQ(Get32(f, 76), 0u);
  EXPECT_EQ(Get32(f, 80), 0u);
  EXPECT_EQ(std::string(f.begin() + 120, f.begin() + 124), "DUFM");
  EXPECT_EQ(Get16(f, 124), 16u);
  EXPECT_EQ(Get16(f, 126), 0u);
  const unsigned size = Get32(f, 128);
  ASSERT_LE(136u + size, f.size());
  // the metrics block: its size, version, code page and driver information
  const size_t m = 136;
  EXPECT_EQ(Get32(f, m), size);
  EXPECT_EQ(size % 8, 0u);
  EXPECT_EQ(Get32(f, m + 4), 0x00010000u);
  EXPECT_EQ(Get32(f, m + 8), 1252u);
  EXPECT_EQ(Get32(f, m + 16), 48u);
  // the selection string follows the driver information
  EXPECT_EQ(Get32(f, m + 48), 48u + 17u + 1u);
  EXPECT_EQ(Get32(f, m + 48 + 24), 17u);
  EXPECT_EQ(std::string(f.begin() + m + 96, f.begin() + m + 96 + 17), "\x1B(s1p12v0s0b4099T");
  // IFIMETRICS at 120 in the block (96 + 18, to a multiple of 8)
  const size_t ifi = m + Get32(f, m + 20);
  EXPECT_EQ(Get32(f, m + 20), 120u);
  EXPECT_EQ(Get32(f, ifi + 16), 208u);
  EXPECT_EQ(WideAt(f, ifi + 208), u"Corvane Sans");
  EXPECT_EQ(Get16(f, ifi + 46), 400u);  // dfWeight 0
  EXPECT_EQ(f[ifi + 174], 5);           // panose weight
  EXPECT_EQ(std::string(f.begin() + ifi + 160, f.begin() + ifi + 164), "Unkn");
  EXPECT_EQ(Get32(f, ifi + 164), 3u);  // the pairs of the extended metrics
  // extended metrics with the underline offset negated
  const size_t etm = m + Get32(f, m + 24);
  EXPECT_EQ((short)Get16(f, etm + 32), -100);
  // a proportional font: widths for 'A'..'C' and one more
  const size_t wt = m + Get32(f, m + 28);
  EXPECT_EQ(Get16(f, wt + 10), 4u);
  EXPECT_EQ(Get16(f, wt + 16), 20u);
  EXPECT_EQ(Get16(f, wt + 22), 23u);
  // kerning pairs by second character, then first: (A,A), (B,A), (A,B)
  const size_t kp = m + Get32(f, m + 32);
  EXPECT_EQ(Get32(f, kp), 6u * 3 + 16);
  EXPECT_EQ(Get32(f, kp + 4), 3u);
  const unsigned expected[3][3] = {{'A', 'A', 0xFFF9}, {'B', 'A', 0xFFFB}, {'A', 'B', 0xFFFA}};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_EQ(Get16(f, kp + 8 + 6 * i + 2 * j), expected[i][j]) << i << " " << j;
  EXPECT_FALSE(std::ifstream(cvx::base::NativePath(path + u".tmp")).good());
}

// A second installation keeps the fonts of the first, in the same file,
// and does not add a font of a name already there.
TEST_F(FontFileTest, ALaterInstallationKeepsTheInstalledFonts) {
  ASSERT_EQ(cvxui::IInstallFontFiles(printer_, cvxui::CV_FONT_PDL_PCL5, {Write("sans.pfm", MakePfm({}))}), 1);
  const std::u16string first = FontFilePath();
  PfmShape serif;
  serif.face = "Corvane Serif";
  EXPECT_EQ(cvxui::IInstallFontFiles(printer_, cvxui::CV_FONT_PDL_PCL5,
                                     {Write("serif.pfm", MakePfm(serif)), Write("again.pfm", MakePfm({}))}),
            1);
  EXPECT_EQ(FontFilePath(), first);
  std::ifstream in(cvx::base::NativePath(first), std::ios::binary);
  Bytes f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GE(f.size(), 48u + 72u);
  ASSERT_EQ(Get32(f, 12), 2u);
  EXPECT_EQ(WideAt(f, Get32(f, 48 + 16)), u"Corvane Sans");
  EXPECT_EQ(WideAt(f, Get32(f, 84 + 16)), u"Corvane Serif");
  for (size_t e : {48u, 84u}) {
    const size_t data = Get32(f, e + 24);
    EXPECT_EQ(std::string(f.begin() + data, f.begin() + data + 4), "DUFM");
    EXPECT_EQ(Get16(f, data + 6), Get16(f, e + 6));
  }
}

// A fixed-pitch font has a width table without widths.
TEST(FontMetricsBlock, FixedPitchHasNoWidths) {
  PfmShape fixed;
  fixed.pitch = 0;
  fixed.kerning = false;
  Bytes b = MakePfm(fixed);
  cvxui::CVPFMFONT font;
  ASSERT_TRUE(cvxui::ParsePfm(b.data(), b.size(), &font));
  Bytes m = cvxui::BuildFontMetrics(font, u"Corvane Mono", cvxui::CV_FONT_PDL_PCL5);
  ASSERT_FALSE(m.empty());
  const size_t wt = Get32(m, 28);
  EXPECT_EQ(Get32(m, wt), 16u);
  EXPECT_EQ(Get16(m, wt + 10), 0u);
  EXPECT_EQ(Get32(m, 32), 0u);
  EXPECT_EQ(m[Get32(m, 20) + 45], 2);  // pitch and family of a font without one
}

}  // namespace
