// DeviceCapabilities of the plug-in on the installed sample printer: the
// stored forms after the core's papers, the custom-size limits, quality
// levels for resolutions, print rates, and the trays and media as bins whose
// numbers and names pair up; the tray-to-form table read within its bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/tests/testsupport.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/devcaps.h"
#include "oemui/ui/core/oemui.h"
#include "platform/testing.h"
#include "platform/windows.h"

namespace {

// UTF-16 little-endian bytes of a text, with its terminator.
std::vector<BYTE> Wide(const std::u16string& s) {
  std::vector<BYTE> b;
  for (char16_t c : s) b.insert(b.end(), {BYTE(c), BYTE(c >> 8)});
  b.insert(b.end(), {0, 0});
  return b;
}
void Append(std::vector<BYTE>* to, const std::vector<BYTE>& more) { to->insert(to->end(), more.begin(), more.end()); }
// A tray-to-form record: tray name, form name, 4 bytes.
std::vector<BYTE> TrayRecord(const std::u16string& tray, const std::u16string& form) {
  std::vector<BYTE> b = Wide(tray);
  Append(&b, Wide(form));
  b.insert(b.end(), {1, 2, 3, 4});
  return b;
}
// An entry of a stored tray or media list: the name, its terminator, a pad
// byte and the identifier.
std::vector<BYTE> ListEntry(const std::u16string& name, DWORD id) {
  std::vector<BYTE> b = Wide(name);
  b.push_back(0);
  b.insert(b.end(), {BYTE(id), BYTE(id >> 8), BYTE(id >> 16), BYTE(id >> 24)});
  return b;
}

class PluginDevCapsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int n = 0;
    cvtest::SamplePrinter setup;
    setup.folder = "devcaps" + std::to_string(++n);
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

  DWORD Caps(WORD cap, void* out, DWORD dwOld, PVOID pOEMDM = nullptr) {
    DWORD result = 0xDEADBEEF;
    EXPECT_EQ(ui_->DeviceCapabilities(nullptr, printer_, name_.data(), cap, out, nullptr, pOEMDM, dwOld, &result),
              S_OK);
    return result;
  }
  void Set(const std::u16string& value, DWORD type, const std::vector<BYTE>& data) {
    std::u16string v = value;
    ASSERT_EQ(SetPrinterDataW(printer_, v.data(), type, const_cast<BYTE*>(data.data()), (DWORD)data.size()),
              (DWORD)ERROR_SUCCESS);
  }
  void SetDword(const std::u16string& value, DWORD dw) {
    Set(value, REG_DWORD, {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)});
  }
  void Delete(const std::u16string& value) {
    std::u16string v = value;
    DeletePrinterDataW(printer_, v.data());
  }
  // The printer's default private part, packed as the core holds it.
  std::vector<BYTE> PackedPart() {
    LONG cb = DocumentPropertiesW(nullptr, printer_, name_.data(), nullptr, nullptr, 0);
    std::vector<BYTE> pub((size_t)std::max<LONG>(cb, 1));
    auto* dm = reinterpret_cast<DEVMODEW*>(pub.data());
    EXPECT_GT(DocumentPropertiesW(nullptr, printer_, name_.data(), dm, nullptr, DM_OUT_BUFFER), 0);
    PRIVATEDEVMODE* pdm = cvxui::DefaultPrivate(dm, printer_);
    std::vector<BYTE> packed(6012);
    EXPECT_NE(pdm, nullptr);
    if (pdm != nullptr) {
      EXPECT_TRUE(cvxui::PackPrivate(pdm, packed.data()));
      LocalFree(pdm);
    }
    return packed;
  }

  std::u16string name_ = u"CVX Office";
  HANDLE printer_ = nullptr;
  CCVOemUI* ui_ = nullptr;
};

// Three stored forms on top of 20 papers of the core: 23, the stored ones
// last as 5000 to 5002 with their sizes in tenths of a millimetre and
// their names; the core's entries are left alone.
TEST_F(PluginDevCapsTest, StoredFormsFollowTheCoresPapers) {
  struct Form {
    std::u16string name;
    LONG cx, cy;  // thousandths of a millimetre
  } forms[] = {{u"Label 100x150", 100000, 150000}, {u"Banner", 210000, 900050}, {u"Card", 54000, 85600}};
  for (Form& f : forms) {
    FORM_INFO_1W info{0, f.name.data(), {f.cx, f.cy}, {0, 0, f.cx, f.cy}};
    CCVFormStore::PGetInstance()->VSaveStoredForm(&info, printer_, CV_FORMFLAG_USER_CUSTOM);
  }
  EXPECT_EQ(Caps(DC_PAPERS, nullptr, 20), 23u);
  std::vector<WORD> ids(23, 0xAAAA);
  EXPECT_EQ(Caps(DC_PAPERS, ids.data(), 20), 23u);
  EXPECT_EQ(std::vector<WORD>(ids.begin(), ids.begin() + 20), std::vector<WORD>(20, 0xAAAA));
  EXPECT_EQ(std::vector<WORD>(ids.begin() + 20, ids.end()), (std::vector<WORD>{5000, 5001, 5002}));

  std::vector<POINT> sizes(23);
  EXPECT_EQ(Caps(DC_PAPERSIZE, sizes.data(), 20), 23u);
  const POINT expected[] = {{1000, 1500}, {2100, 9000}, {540, 856}};
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(sizes[20 + k].x, expected[k].x) << k;
    EXPECT_EQ(sizes[20 + k].y, expected[k].y) << k;
  }
  std::vector<WCHAR> names(23 * 64, u'x');
  EXPECT_EQ(Caps(DC_PAPERNAMES, names.data(), 20), 23u);
  for (int k = 0; k < 3; k++) EXPECT_EQ(std::u16string(&names[(20 + k) * 64]), forms[k].name);
  EXPECT_EQ(names[19 * 64 + 63], u'x');
}

// The custom-size limits in tenths of a millimetre, each at most 32767; a
// value missing counts as 0.
TEST_F(PluginDevCapsTest, ExtentsFromTheCustomSizeLimits) {
  Delete(u"CVCustomMinWidth");
  Delete(u"CVCustomMinLength");
  SetDword(u"CVCustomMaxWidth", 215900);
  SetDword(u"CVCustomMaxLength", 3300000);
  EXPECT_EQ(Caps(DC_MAXEXTENT, nullptr, 77), (DWORD)2159 | (32767u << 16));
  EXPECT_EQ(Caps(DC_MINEXTENT, nullptr, 77), 0u);
  SetDword(u"CVCustomMinWidth", 76200);
  SetDword(u"CVCustomMinLength", 127000);
  EXPECT_EQ(Caps(DC_MINEXTENT, nullptr, 77), (DWORD)762 | (1270u << 16));
}

// With "ReportPQToApplication" 1 an application sees three quality levels
// in place of up to three resolutions.
TEST_F(PluginDevCapsTest, ResolutionsAsQualityLevels) {
  const struct {
    DWORD report, old;
    bool output;
    DWORD result;
    std::vector<LONG> written;
  } cases[] = {
      {1, 3, true, 3, {-4, -4, -3, -3, -2, -2}},
      {1, 2, true, 2, {-4, -4, -3, -3, 7, 7}},
      {1, 1, true, 1, {7, 7, 7, 7, 7, 7}},
      {1, 3, false, 3, {7, 7, 7, 7, 7, 7}},
      {1, 5, true, (DWORD)-1, {7, 7, 7, 7, 7, 7}},
      {0, 3, true, 3, {7, 7, 7, 7, 7, 7}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.report) + " " + std::to_string(c.old) + (c.output ? " out" : " count"));
    SetDword(u"ReportPQToApplication", c.report);
    std::vector<LONG> out(6, 7);
    EXPECT_EQ(Caps(DC_ENUMRESOLUTIONS, c.output ? out.data() : nullptr, c.old), c.result);
    EXPECT_EQ(out, c.written);
  }
}

// The print rates the device reported count only when they are up to date,
// and only for the count query.
TEST_F(PluginDevCapsTest, PrintRatesOnlyWhenUpdated) {
  SetDword(u"printRate", 12);
  SetDword(u"printPagesPerMinute", 30);
  SetDword(u"updatePPM", 1);
  DWORD out = 0;
  EXPECT_EQ(Caps(DC_PRINTRATE, nullptr, 5), 12u);
  EXPECT_EQ(Caps(DC_PRINTRATEPPM, nullptr, 5), 30u);
  EXPECT_EQ(Caps(DC_PRINTRATE, &out, 5), 5u);
  SetDword(u"updatePPM", 0);
  EXPECT_EQ(Caps(DC_PRINTRATEPPM, nullptr, 5), 5u);
  EXPECT_EQ(Caps(DC_DUPLEX, nullptr, 1), 1u);
}

// The bins: the first tray, the trays of the tray-to-form table the tray
// list knows ("Tray 2" is not known), then the media types as bins, a blank
// one named after the next user-defined medium while there is one. The
// count, the numbers and the names agree entry by entry; a core that
// announced more keeps its count with the rest cleared.
TEST_F(PluginDevCapsTest, BinNumbersAndNamesPairUp) {
  std::vector<BYTE> table;
  for (auto [tray, form] : {std::pair{u"Manual Feed", u"Letter"}, {u"Tray 1", u"A4"}, {u"Tray 2", u"Letter"}})
    Append(&table, TrayRecord(tray, form));
  Set(u"TrayFormTable", REG_BINARY, table);
  std::vector<BYTE> trays;
  for (auto [name, id] : {std::pair{u"Auto", 15u}, {u"Tray 1", 257u}, {u"Manual Feed", 4u}})
    Append(&trays, ListEntry(name, id));
  SetDword(u"CVTrayCount", 3);
  Set(u"CVTRAYINFOREGDATA", REG_BINARY, trays);
  std::vector<BYTE> media;
  for (auto [name, id] : {std::pair{u"Plain", 1u}, {u" ", 280u}, {u" ", 281u}}) Append(&media, ListEntry(name, id));
  SetDword(u"CombinedMediaStatus", 1);
  SetDword(u"CVMediaCount", 3);
  Set(u"CVMEDIAINFOREGDATA", REG_BINARY, media);
  std::vector<BYTE> user = Wide(u"My Glossy");
  Append(&user, Wide(u""));
  ASSERT_TRUE(CCVUIBase::BWriteSetting(printer_, TRUE, u"CVBIDIInfo", u"UserDefinedMedia", user.data(),
                                       (DWORD)user.size(), REG_BINARY));
  SetDword(u"InstallationComplete", 0);
  std::vector<BYTE> part = PackedPart();

  const std::vector<WORD> ids = {15, 4, 257, 1001, 1280};
  const std::vector<std::u16string> names = {u"Core First", u" Manual Feed", u" Tray 1", u"Plain", u"My Glossy"};
  for (DWORD old : {2u, 7u}) {
    SCOPED_TRACE(old);
    const DWORD c = std::max<DWORD>(5, old);
    EXPECT_EQ(Caps(DC_BINS, nullptr, old, part.data()), c);
    EXPECT_EQ(Caps(DC_BINNAMES, nullptr, old, part.data()), c);
    std::vector<WORD> bins(c, 0xAAAA);
    EXPECT_EQ(Caps(DC_BINS, bins.data(), old, part.data()), c);
    std::vector<WCHAR> text(c * 24, u'x');
    std::memcpy(text.data(), u"Core First", 22);
    EXPECT_EQ(Caps(DC_BINNAMES, text.data(), old, part.data()), c);
    for (DWORD i = 0; i < c; i++) {
      EXPECT_EQ(bins[i], i < ids.size() ? ids[i] : 0) << i;
      EXPECT_EQ(std::u16string(&text[i * 24]), i < names.size() ? names[i] : u"") << i;
    }
  }
  // while the installation defaults are captured the core's answer stands
  SetDword(u"InstallationComplete", 1);
  WORD untouched = 0xAAAA;
  EXPECT_EQ(Caps(DC_BINS, &untouched, 1, part.data()), 1u);
  EXPECT_EQ(untouched, 0xAAAA);
  // without the private part, too
  SetDword(u"InstallationComplete", 0);
  EXPECT_EQ(Caps(DC_BINS, nullptr, 1), 1u);
}

// The paper list: papers 1, 2 and 4 (3 has no key) in order, a profile
// count from printer data cut; the blank media type names take the names of
// the custom papers, a blank left over and a lone character show as nothing.
TEST_F(PluginDevCapsTest, MediaTypeNamesFromThePapersOfThePaperList) {
  const std::u16string list = u"PrinterDriverData\\PaperList";
  auto set = [&](const std::u16string& key, const std::u16string& value, DWORD type, const void* pv, DWORD cb) {
    ASSERT_EQ(SetPrinterDataExW(printer_, key.c_str(), value.c_str(), type, (LPBYTE)pv, cb), (DWORD)ERROR_SUCCESS);
  };
  auto text = [&](const std::u16string& key, const std::u16string& value, const std::u16string& t) {
    set(key, value, REG_SZ, t.c_str(), (DWORD)(t.size() + 1) * 2);
  };
  DWORD four = 4, many = 0x7FFFFFFF;
  set(list, u"PaperCount", REG_DWORD, &four, 4);
  text(list + u"\\Paper1", u"Name", u"Plain");
  text(list + u"\\Paper2", u"Name", u"My Canvas");
  text(list + u"\\Paper2", u"OriginalPaperId", u"7");
  text(list + u"\\Paper4", u"Name", u"Photo Satin");
  text(list + u"\\Paper4", u"OriginalPaperId", u"9");
  set(list + u"\\Paper4", u"ProfileCount", REG_DWORD, &many, 4);
  text(list + u"\\Paper4", u"Profile1-Name", u"Fine");
  SetDword(u"InstallationComplete", 0);

  std::vector<WCHAR> names(5 * 64, 0);
  const std::u16string in[5] = {u"Plain", u" ", u" ", u" ", u"Z"};
  for (int i = 0; i < 5; i++) std::copy(in[i].begin(), in[i].end(), names.begin() + i * 64);
  EXPECT_EQ(Caps(DC_MEDIATYPENAMES, names.data(), 5), 5u);
  const std::u16string out[5] = {u"Plain", u"My Canvas", u"Photo Satin", u"", u""};
  for (int i = 0; i < 5; i++) EXPECT_EQ(std::u16string(&names[i * 64]), out[i]) << i;

  ASSERT_EQ(ui_->m_PaperList.size(), 3u);
  EXPECT_EQ(ui_->m_PaperList[0].name, u"Plain");
  EXPECT_EQ(ui_->m_PaperList[2].name, u"Photo Satin");
  EXPECT_LE(ui_->m_PaperList[2].profiles.size(), 64u);
  ASSERT_FALSE(ui_->m_PaperList[2].profiles.empty());
  EXPECT_EQ(ui_->m_PaperList[2].profiles[0].name, u"Fine");
}

// The tray-to-form table is read within its bytes: a record counts only
// when both names end inside the value and its 4 bytes follow.
TEST(TrayFormTableReader, RecordsEndWithinTheValue) {
  std::vector<BYTE> two = TrayRecord(u"Tray 1", u"A4");
  Append(&two, TrayRecord(u"Tray 2", u"Letter"));
  std::vector<BYTE> unterminated = TrayRecord(u"Tray 1", u"A4");
  Append(&unterminated, {u'T', 0, u'r', 0});
  std::vector<BYTE> shortTail = TrayRecord(u"Tray 1", u"A4");
  shortTail.resize(shortTail.size() - 1);
  std::vector<BYTE> lead = {0x41, 0};
  Append(&lead, two);
  std::vector<BYTE> odd = TrayRecord(u"Tray 1", u"A4");
  odd.push_back(0x54);
  const struct {
    const char* what;
    std::vector<BYTE> bytes;
    bool skipLead;
    std::vector<std::u16string> trays;
  } cases[] = {
      {"two records", two, false, {u"Tray 1", u"Tray 2"}},
      {"a name running off the end", unterminated, false, {u"Tray 1"}},
      {"a record without its 4 bytes", shortTail, false, {}},
      {"a leading character", lead, true, {u"Tray 1", u"Tray 2"}},
      {"an odd byte at the end", odd, false, {u"Tray 1"}},
      {"empty", {}, true, {}},
  };
  for (const auto& c : cases) {
    // a copy of exactly the value's size, so that a read past it is caught
    std::vector<BYTE> exact(c.bytes);
    EXPECT_EQ(cvxui::ParseTrayFormTable(exact.data(), exact.size(), c.skipLead), c.trays) << c.what;
  }
  std::vector<cvxui::CVINFOENTRY> entries;
  std::vector<BYTE> list = ListEntry(u"Tray 1", 257);
  EXPECT_TRUE(cvxui::ParseInfoList(list.data(), list.size(), 1, 23, &entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].dwId, 257u);
  EXPECT_FALSE(cvxui::ParseInfoList(list.data(), list.size() - 1, 1, 23, &entries));
  EXPECT_FALSE(cvxui::ParseInfoList(list.data(), list.size(), 0x40000000, 23, &entries));
}

}  // namespace
