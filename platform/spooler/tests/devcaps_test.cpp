// DocumentPropertiesW and DeviceCapabilitiesW answered from the printer
// description while the driver has no UI module.
#include <chrono>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/base/wstring.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/unidrv/description.h"

namespace spooler_test {
namespace {

class DevcapsTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    auto loaded = cvx::unidrv::PrinterDescription::Load(SourceDir() + "/models/office/cvxoffice.gpd");
    ASSERT_TRUE(loaded) << loaded.error.ToString();
    model_ = std::move(loaded.description);
  }
  int Caps(WORD cap, void* out) {
    return DeviceCapabilitiesW(kPrinter, nullptr, cap, static_cast<LPWSTR>(out), nullptr);
  }
  std::unique_ptr<cvx::unidrv::PrinterDescription> model_;
};

TEST_F(DevcapsTest, DefaultDevmodeComesFromTheDescriptionsDefaults) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  std::u16string name = kPrinter;
  EXPECT_EQ(DocumentPropertiesW(nullptr, h, name.data(), nullptr, nullptr, 0), LONG(sizeof(DEVMODEW)));
  DEVMODEW dm{};
  ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), &dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(std::u16string(dm.dmDeviceName), kPrinter);
  EXPECT_EQ(dm.dmSize, sizeof(DEVMODEW));
  EXPECT_EQ(dm.dmDriverExtra, 0);
  EXPECT_EQ(dm.dmSpecVersion, DM_SPECVERSION);
  // The sample's defaults: LETTER, PORTRAIT, FORMSOURCE (bin 15), PLAIN
  // (media 1), 600 dpi, colour, no duplex.
  EXPECT_EQ(dm.dmPaperSize, DMPAPER_LETTER);
  EXPECT_EQ(std::u16string(dm.dmFormName), u"Letter");
  EXPECT_EQ(dm.dmOrientation, DMORIENT_PORTRAIT);
  EXPECT_EQ(dm.dmCopies, 1);
  EXPECT_EQ(dm.dmDefaultSource, 15);
  EXPECT_EQ(dm.dmMediaType, 1u);
  EXPECT_EQ(dm.dmPrintQuality, 600);
  EXPECT_EQ(dm.dmYResolution, 600);
  EXPECT_EQ(dm.dmColor, DMCOLOR_COLOR);
  EXPECT_EQ(dm.dmDuplex, DMDUP_SIMPLEX);
  DWORD fields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES | DM_DEFAULTSOURCE | DM_PRINTQUALITY | DM_COLOR |
                 DM_DUPLEX | DM_YRESOLUTION | DM_FORMNAME | DM_MEDIATYPE;
  EXPECT_EQ(dm.dmFields & fields, fields);
  EXPECT_EQ(Caps(DC_FIELDS, nullptr), int(dm.dmFields));
}

// The driver's default DEVMODE is kept beside the printer for the next
// process while the printer, the driver list and the driver's files keep
// their sizes and times; anything else makes it anew.
TEST_F(DevcapsTest, DefaultDevmodeIsKeptForTheNextProcessWhileWhatItIsMadeOfHolds) {
  const std::string spool = Native(u"C:\\Windows\\System32\\spool");
  const std::string kept = spool + "/config/printers/" + cvx::base::WideToUtf8(cvx::base::ToLower(kPrinter)) + ".devmode";
  auto settle = [&] {
    for (const auto& e : fs::recursive_directory_iterator(spool))
      if (e.is_regular_file()) fs::last_write_time(e.path(), fs::file_time_type::clock::now() - std::chrono::hours(1));
  };
  auto deviceName = [&] {
    Restart(root_);
    HANDLE h = Open(PRINTER_ACCESS_USE);
    DWORD needed = 0;
    GetPrinterW(h, 2, nullptr, 0, &needed);
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    Close(h);
    const DEVMODEW* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
    return dm ? std::u16string(dm->dmDeviceName) : std::u16string();
  };
  // The kept DEVMODE with the device name's first letter changed, sealed
  // again (seen only when the kept one is used) or not (damaged).
  auto alter = [&](char first, bool seal) {
    std::string bytes = ReadAll(kept);
    const std::u16string rest = std::u16string(kPrinter).substr(1);
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(rest.data()), 2 * rest.size()));
    ASSERT_NE(at, std::string::npos);
    bytes[at - 2] = first;
    if (seal) {
      // CRC-32 (IEEE 802.3, reflected, as zlib and PNG use it).
      uint32_t crc = 0xFFFFFFFFu;
      for (size_t i = 0; i + 4 < bytes.size(); ++i) {
        crc ^= static_cast<uint8_t>(bytes[i]);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
      }
      crc ^= 0xFFFFFFFFu;
      for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + i] = static_cast<char>(crc >> (8 * i));
    }
    WriteAll(kept, bytes);
  };
  const std::u16string altered = u"Q" + std::u16string(kPrinter).substr(1);

  // Files changed within the last moments are not trusted to tell a change
  // by their times: nothing is kept. (The printer's record is stamped ahead,
  // so that however slowly the test runs it counts as just changed.)
  const std::string record = spool + "/config/printers/" + cvx::base::WideToUtf8(cvx::base::ToLower(kPrinter)) + ".printer";
  ASSERT_TRUE(fs::exists(record));
  fs::last_write_time(record, fs::file_time_type::clock::now() + std::chrono::hours(1));
  EXPECT_EQ(deviceName(), kPrinter);
  EXPECT_FALSE(fs::exists(kept));

  settle();
  EXPECT_EQ(deviceName(), kPrinter);
  ASSERT_TRUE(fs::exists(kept));
  alter('Q', true);
  EXPECT_EQ(deviceName(), altered) << "the kept DEVMODE is what the next process uses";

  alter('Z', false);
  EXPECT_EQ(deviceName(), kPrinter) << "a damaged one is made anew";

  alter('Q', true);
  ASSERT_EQ(deviceName(), altered);
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  DWORD value = 1;
  std::u16string valueName = u"Installed";
  ASSERT_EQ(SetPrinterDataW(h, valueName.data(), REG_DWORD, reinterpret_cast<BYTE*>(&value), sizeof value),
            DWORD(ERROR_SUCCESS));
  Close(h);
  EXPECT_EQ(deviceName(), kPrinter) << "a change to the printer makes it anew";
}

// While a driver call holds the descriptions it asks for, the printer's
// description is checked against its file once; once the call has ended, a
// change to the file is seen.
TEST_F(DevcapsTest, ADescriptionHeldForADriverCallIsCheckedAgainAfterIt) {
  DWORD error = 0;
  auto before = cvx::spooler::PrinterModel(kPrinter, &error);
  ASSERT_TRUE(before) << error;
  const std::string file = before->Files().front();
  const auto changed = [&] { return cvx::spooler::PrinterModel(kPrinter, &error); };
  {
    cvx::spooler::DescriptionsHeld call;
    auto held = changed();
    ASSERT_TRUE(held);
    std::ofstream(file, std::ios::app) << "\n*% a line added while the call runs\n";
    EXPECT_EQ(changed(), held);
    {
      cvx::spooler::DescriptionsHeld nested;
      EXPECT_EQ(changed(), held);
    }
    EXPECT_EQ(changed(), held) << "held until the outermost call ends";
  }
  auto after = changed();
  ASSERT_TRUE(after) << error;
  EXPECT_NE(after, before);
}

TEST_F(DevcapsTest, InputDevmodeIsMergedWhereThePrinterSupportsIt) {
  std::u16string name = kPrinter;
  DEVMODEW in{};
  in.dmSize = sizeof in;
  in.dmFields = DM_PAPERSIZE | DM_ORIENTATION | DM_COPIES | DM_DUPLEX | DM_DEFAULTSOURCE;
  in.dmPaperSize = DMPAPER_A4;
  in.dmOrientation = DMORIENT_LANDSCAPE;
  in.dmCopies = 3;
  in.dmDuplex = DMDUP_VERTICAL;
  in.dmDefaultSource = 999;  // no such bin: the default stays
  DEVMODEW out{};
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_A4);
  EXPECT_EQ(std::u16string(out.dmFormName), u"A4");
  EXPECT_EQ(out.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_EQ(out.dmCopies, 3);
  EXPECT_EQ(out.dmDuplex, DMDUP_VERTICAL);
  EXPECT_EQ(out.dmDefaultSource, 15);
  // A paper chosen by form name.
  in.dmFields = DM_FORMNAME;
  memcpy(in.dmFormName, u"Legal", 12);
  ASSERT_EQ(DocumentPropertiesW(nullptr, nullptr, name.data(), &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(out.dmPaperSize, DMPAPER_LEGAL);
  // A DEVMODE whose size is impossible is refused.
  in.dmSize = 10;
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, name.data(), &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  std::u16string unknown = u"Nobody";
  EXPECT_LT(DocumentPropertiesW(nullptr, nullptr, unknown.data(), &out, nullptr, DM_OUT_BUFFER), 0);
}

TEST_F(DevcapsTest, CapabilitiesListTheDescriptionsPapersBinsMediaAndResolutions) {
  const auto* paper = model_->FindFeature("PaperSize");
  int papers = Caps(DC_PAPERS, nullptr);
  ASSERT_EQ(papers, int(paper->RealOptionCount()));
  std::vector<WORD> ids(papers + 1);
  ASSERT_EQ(Caps(DC_PAPERS, ids.data()), papers);
  std::vector<POINT> sizes(papers + 1);
  ASSERT_EQ(Caps(DC_PAPERSIZE, sizes.data()), papers);
  std::vector<WCHAR> names(64 * (papers + 1));
  ASSERT_EQ(Caps(DC_PAPERNAMES, names.data()), papers);
  bool sawLetter = false, sawA4 = false;
  for (int i = 0; i < papers; ++i) {
    std::u16string n(names.data() + 64 * i);
    EXPECT_EQ(n, cvx::unidrv::Widen(paper->options[i].DisplayText()));
    if (ids[i] == DMPAPER_LETTER) {
      sawLetter = true;
      EXPECT_EQ(sizes[i].x, 2159);  // 8.5 x 11 inches in tenths of a millimetre
      EXPECT_EQ(sizes[i].y, 2794);
    }
    if (ids[i] == DMPAPER_A4) {
      sawA4 = true;
      EXPECT_EQ(sizes[i].x, 2100);
      EXPECT_EQ(sizes[i].y, 2970);
    }
  }
  EXPECT_TRUE(sawLetter && sawA4);

  int bins = Caps(DC_BINS, nullptr);
  ASSERT_EQ(bins, 13);
  std::vector<WORD> binIds(bins + 1);
  std::vector<WCHAR> binNames(24 * (bins + 1));
  Caps(DC_BINS, binIds.data());
  Caps(DC_BINNAMES, binNames.data());
  EXPECT_EQ(binIds[0], 15);
  EXPECT_EQ(std::u16string(binNames.data()), u"Automatically Select");
  EXPECT_EQ(binIds[3], 1);
  EXPECT_EQ(std::u16string(binNames.data() + 24 * 3), u"Tray 1");

  int media = Caps(DC_MEDIATYPES, nullptr);
  EXPECT_EQ(media, Caps(DC_MEDIATYPENAMES, nullptr));
  std::vector<DWORD> mediaIds(media + 1);
  Caps(DC_MEDIATYPES, mediaIds.data());
  EXPECT_EQ(mediaIds[0], 1u);

  ASSERT_EQ(Caps(DC_ENUMRESOLUTIONS, nullptr), 3);
  LONG res[6];
  Caps(DC_ENUMRESOLUTIONS, res);
  EXPECT_EQ(std::vector<LONG>(res, res + 6), (std::vector<LONG>{300, 300, 600, 600, 1200, 1200}));
  EXPECT_EQ(Caps(DC_DUPLEX, nullptr), 1);
  EXPECT_EQ(Caps(DC_COPIES, nullptr), 999);
  EXPECT_EQ(Caps(DC_ORIENTATION, nullptr), 270);
  EXPECT_EQ(Caps(DC_COLORDEVICE, nullptr), 1);
  EXPECT_EQ(Caps(DC_SIZE, nullptr), int(sizeof(DEVMODEW)));
  EXPECT_EQ(Caps(0x7777, nullptr), -1);
  EXPECT_EQ(DeviceCapabilitiesW(u"Nobody", nullptr, DC_PAPERS, nullptr, nullptr), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
}

// Forms added to the spooler are the printer's custom sizes when they fit
// its range (3 x 5 up to 8.5 x 14 inches): a DEVMODE names one by its form
// name (first) or by its number (118 built-in forms, then the added ones),
// and keeps its width and length; the capabilities list them after the
// papers. A custom size keeps the width and length it is given while the
// printer takes them.
TEST_F(DevcapsTest, AddedFormsAreTakenAsCustomSizesByNameOrNumber) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  auto add = [&](const char16_t* name, LONG cx, LONG cy) {
    FORM_INFO_1W f{FORM_USER, const_cast<LPWSTR>(name), SIZEL{cx, cy}, RECTL{0, 0, cx, cy}};
    ASSERT_TRUE(AddFormW(h, 1, reinterpret_cast<LPBYTE>(&f))) << GetLastError();
  };
  add(u"Card A", 150000, 200000);  // 119
  add(u"Card B", 100000, 180000);  // 120
  add(u"Huge", 300000, 400000);    // 121, wider than the printer takes
  // The capabilities list the two that fit after the description's papers.
  const int papers = int(model_->FindFeature("PaperSize")->RealOptionCount());
  ASSERT_EQ(Caps(DC_PAPERS, nullptr), papers + 2);
  std::vector<WORD> ids(papers + 2);
  std::vector<POINT> sizes(papers + 2);
  std::vector<WCHAR> names(64 * (papers + 2));
  Caps(DC_PAPERS, ids.data());
  Caps(DC_PAPERSIZE, sizes.data());
  Caps(DC_PAPERNAMES, names.data());
  EXPECT_EQ(ids[papers], 119);
  EXPECT_EQ(ids[papers + 1], 120);
  EXPECT_EQ(std::u16string(names.data() + 64 * (papers + 1)), u"Card B");
  EXPECT_EQ(sizes[papers].x, 1500);
  EXPECT_EQ(sizes[papers].y, 2000);
  std::u16string name = kPrinter;
  struct Case {
    const char16_t* form;  // dmFormName, null: no DM_FORMNAME
    SHORT paper;           // dmPaperSize, 0: no DM_PAPERSIZE
    SHORT width, length;   // dmPaperWidth and dmPaperLength, 0: not given
    SHORT wantPaper;
    const char16_t* wantForm;
    SHORT wantWidth, wantLength;  // 0: DM_PAPERWIDTH and DM_PAPERLENGTH not set
  } cases[] = {
      {u"card b", 0, 0, 0, 120, u"Card B", 1000, 1800},
      {nullptr, 119, 0, 0, 119, u"Card A", 1500, 2000},
      {u"Card B", DMPAPER_A4, 0, 0, 120, u"Card B", 1000, 1800},
      {u"Huge", 0, 0, 0, DMPAPER_LETTER, u"Letter", 0, 0},
      {nullptr, 121, 0, 0, DMPAPER_LETTER, u"Letter", 0, 0},
      {nullptr, DMPAPER_A4, 0, 0, DMPAPER_A4, u"A4", 0, 0},
      {nullptr, DMPAPER_USER, 1200, 1500, DMPAPER_USER, u"PostScript Custom Page Size", 1200, 1500},
      {nullptr, DMPAPER_USER, 3000, 4000, DMPAPER_USER, u"PostScript Custom Page Size", 0, 0},
  };
  auto run = [&](const Case& c) {
    DEVMODEW in{};
    in.dmSize = sizeof in;
    in.dmSpecVersion = DM_SPECVERSION;
    if (c.form) {
      in.dmFields |= DM_FORMNAME;
      memcpy(in.dmFormName, c.form, cvx::base::WLen(c.form) * sizeof(WCHAR));
    }
    if (c.paper) {
      in.dmFields |= DM_PAPERSIZE;
      in.dmPaperSize = c.paper;
    }
    if (c.width) {
      in.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
      in.dmPaperWidth = c.width;
      in.dmPaperLength = c.length;
    }
    DEVMODEW out{};
    ASSERT_EQ(DocumentPropertiesW(nullptr, h, name.data(), &out, &in, DM_IN_BUFFER | DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(out.dmPaperSize, c.wantPaper);
    EXPECT_EQ(std::u16string(out.dmFormName), c.wantForm);
    const DWORD size = DM_PAPERWIDTH | DM_PAPERLENGTH;
    EXPECT_EQ(out.dmFields & size, c.wantWidth ? size : 0);
    if (c.wantWidth) {
      EXPECT_EQ(out.dmPaperWidth, c.wantWidth);
      EXPECT_EQ(out.dmPaperLength, c.wantLength);
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(cvx::base::WideToUtf8(c.form ? c.form : u"-") + " " + std::to_string(c.paper));
    run(c);
  }
  // Deleting a form renumbers those after it: the name still finds Card B,
  // and the number of the form that has gone, now Card B's, does not.
  ASSERT_TRUE(DeleteFormW(h, const_cast<LPWSTR>(u"Card A")));
  run({u"Card B", 120, 1500, 2000, 119, u"Card B", 1000, 1800});
  run({u"Card A", 119, 1500, 2000, DMPAPER_LETTER, u"Letter", 0, 0});
  Close(h);
}

}  // namespace
}  // namespace spooler_test
