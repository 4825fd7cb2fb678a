// The apply step: output devices, finishing options, installable trays and
// job retention chosen through the mapping features; media and bin names
// stored as lists; the whole apply gated by DevSetUpdate. On a sheet of
// driver items whose core records what it is asked to commit.
#include <regex>
#include <string>
#include <vector>

#include "oemui/ui/device/bidiautoconfig.h"
#include "oemui/ui/xml/tests/fake_sheet.h"
#include "platform/windows.h"
#include "testsupport/sample_printer.h"

namespace device_apply_test {
namespace {

// Plays the device's part by writing answers into the store through config_, runs one apply step,
// and looks at what came out: the option now selected on the fake sheet, or the list left in the
// store and in the printer's data. The fixture joins the three shared pieces: config_ reads the
// answers, selects on sheet_ through m_pOEMUIParam and writes through printer_. The tests start
// the sheet from known options, so that a step which resets an option can be told from one which
// leaves it alone.
constexpr const char16_t* kGuid = u"{3C4D5E6F-7081-92A3-B4C5-D6E7F8091A2B}";

class ApplyTest : public cvxtest::SamplePrinterTest {
 protected:
  void SetUp() override {
    SamplePrinterTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so it has to be asked for
    // here before the printer is opened.
    if (HasFatalFailure()) return;
    PRINTER_DEFAULTSW access{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(cvxtest::kSamplePrinter), &printer_, &access));
    // The guid is part of the registry key that holds the answers, so it must be in place before
    // any test writes one.
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    config_.BSetPrinterHandle(printer_);
    config_.m_pOEMUIParam = sheet_.Param();
    config_.m_dwPDLType = 4;
    sheet_.extraSettings["CVMediaPMLRange"] = "13-26";
    sheet_.extraSettings["CVOutputBinPMLRange"] = "1-14";
  }
  void TearDown() override {
    // The slots are freed while the printer handle given to config_ is still open. The handle
    // itself can be null when SetUp stopped early.
    config_.VFreeAnswerSlots();
    if (printer_) ClosePrinter(printer_);
    SamplePrinterTest::TearDown();
  }
  void Text(const char16_t* name, const std::u16string& text) {
    // REG_SZ sizes are in bytes and count the terminator: "Letterhead" has 10 characters and is
    // written as 22 bytes.
    config_.BWriteAnswer(name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * sizeof(char16_t)));
  }
  void Bytes(const char16_t* name, std::vector<BYTE> bytes) {
    config_.BWriteAnswer(name, REG_BINARY, bytes.data(), DWORD(bytes.size()));
  }
  // The stored bytes of a value, or "<none>".
  std::vector<BYTE> Stored(const char16_t* name) {
    // BReadAnswer hands over a buffer that the caller releases with LocalFree. A value that is
    // missing and one of no length both come back as an empty vector, so a comparison cannot tell
    // them apart.
    BYTE* pb = nullptr;
    DWORD cb = 0;
    if (!config_.BReadAnswer(name, &pb, &cb) || !pb) return {};
    std::vector<BYTE> v(pb, pb + cb);
    LocalFree(pb);
    return v;
  }
  bool PrinterValue(const char16_t* name, std::vector<BYTE>* out = nullptr) {
    DWORD type = 0, cb = 0;
    // The first call passes no buffer and only learns the size; ERROR_MORE_DATA is the normal
    // reply for a value that exists. A value without data counts as absent, and out is written
    // only when the second call succeeds.
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, nullptr, 0, &cb) != ERROR_MORE_DATA &&
        cb == 0)
      return false;
    std::vector<BYTE> v(cb);
    if (GetPrinterDataW(printer_, const_cast<LPWSTR>(name), &type, v.data(), cb, &cb) != ERROR_SUCCESS) return false;
    if (out) *out = v;
    return true;
  }
  // A multi-string worked out by hand: each name, its terminator, a final one.
  static std::vector<BYTE> Multi(std::vector<std::u16string> names) {
    std::vector<BYTE> v;
    for (auto& n : names) {
      // Low byte first, as UTF-16 lies in memory on Windows: "AB" gives 41 00 42 00, then 00 00
      // for its terminator and 00 00 for the end of the list.
      for (char16_t c : n) v.insert(v.end(), {BYTE(c & 0xFF), BYTE(c >> 8)});
      v.insert(v.end(), {0, 0});
    }
    v.insert(v.end(), {0, 0});
    return v;
  }

  HANDLE printer_ = nullptr;
  // The CVInstallable features are mapping lists, not choices for the user. MBM3Mailbox-CVMB3 ties
  // an option to the token looked for in a device's model text, and Tray2-500-CASSETTE ties an
  // option to a capacity. Options and mapping entries must agree in spelling, or a step finds
  // nothing to select.
  xmltest::FakeSheet sheet_{{
      {"Memory", {u"16", u"32", u"64", u"128", u"256"}},
      {"AccessoryOutputBins", {u"NONE", u"500Stacker", u"500Stapler", u"MBM3Mailbox", u"MBM3Stacker", u"MBM5Mailbox"}},
      {"MailboxModes", {u"MailboxModeStacker", u"MailboxModeSeparator", u"MailboxModeCollator", u"MailboxModeMailbox"}},
      {"CVPunchUnitType", {u"NotInstalled", u"CV2HolePunch", u"CV3HolePunch"}},
      {"CVPostInsertionKit", {u"NOTINSTALLED", u"INSTALLED"}},
      {"CVInstallableHCO", {u"MBM3Mailbox-CVMB3", u"500Stapler-CVST5", u"MBM5Mailbox-CVMB5"}},
      {"CVInstallableFinisher", {u"CV2HolePunch-CVPU2", u"CV3HolePunch-CVPU3", u"INSTALLED-CVPIK"}},
      {"CVInstallableTrayFeatureName", {u"Tray2", u"OptionalPaperSources"}},
      {"CVInstallableTraySize", {u"Tray2-500-CASSETTE", u"Tray3_500-500-LOWER_CASSETTE", u"Tray3_1500-1500-HCI"}},
      {"CVInstallableTrayName", {u"Tray3_500-CV500T", u"Tray3_1500-CV1500H"}},
      {"Tray2", {u"NOTINSTALLED", u"INSTALLED"}},
      {"OptionalPaperSources", {u"NONE", u"Tray3_500", u"Tray3_1500"}},
      {"JobRetention", {u"NOTINSTALLED", u"INSTALLED"}},
  }};
  // Declared after sheet_ and therefore destroyed before it, so the pointer in m_pOEMUIParam does
  // not outlive the sheet.
  CCVBidiAutoConfig config_;
};

TEST_F(ApplyTest, PaperHandlingDevicesChooseTheOutputDeviceAndMailboxMode) {
  struct Case {
    const char16_t* model1;
    // The second byte is the mode, counted from 1: 3 selects the third entry of MailboxModes,
    // MailboxModeCollator. It is taken even when the model text selects no output device, as the
    // second case shows.
    std::vector<BYTE> memory1;
    const char16_t* model2;
    const char16_t* bins;
    const char16_t* mode;
  } cases[] = {
      // the token names the device and the model says it is a mailbox
      {u"CVMB3 3-BIN MAILBOX", {1, 3}, u" ", u"MBM3Mailbox", u"MailboxModeCollator"},
      // a mailbox-family option needs the kind of device in the model too
      {u"CVMB3 3-BIN STACKER", {1, 3}, u" ", u"NONE", u"MailboxModeCollator"},
      // other options need only the token; the second device is seen too
      {u" ", {0}, u"cvst5 stapler", u"500Stapler", u"MailboxModeMailbox"},
      // a memory whose mode byte is out of range gives no mode
      {u"CVMB5 5-BIN MAILBOX", {1, 7}, u" ", u"MBM5Mailbox", u"MailboxModeMailbox"},
      {u" ", {0}, u" ", u"NONE", u"MailboxModeMailbox"},
  };
  for (const Case& c : cases) {
    // Neither start value is a neutral one. An unrecognised device must move the bins from
    // 500Stacker to NONE, whereas a missing or out-of-range mode must leave MailboxModeMailbox as
    // it was.
    sheet_.SetCurrent("AccessoryOutputBins", u"500Stacker");
    sheet_.SetCurrent("MailboxModes", u"MailboxModeMailbox");
    Text(u"PHD1-MODEL", c.model1);
    Bytes(u"PHD1-DEVICE-MEMORY", c.memory1);
    Text(u"PHD2-MODEL", c.model2);
    config_.VApplyPaperHandlingDevices(1);
    EXPECT_EQ(sheet_.Current("AccessoryOutputBins"), c.bins) << cvx::base::WideToUtf8(c.model1);
    EXPECT_EQ(sheet_.Current("MailboxModes"), c.mode) << cvx::base::WideToUtf8(c.model1);
  }
}

TEST_F(ApplyTest, FinishingOptionsFollowTheOptionModelsOfAllDevices) {
  struct Case {
    DWORD count1, count2;
    std::vector<const char16_t*> models1, models2;
    const char16_t* punch;
    const char16_t* kit;
  } cases[] = {
      {0, 2, {}, {u"CVPU3 2/3 HOLE PUNCH", u"CVPIK POST INSERTER"}, u"CV3HolePunch", u"INSTALLED"},
      // a punch on one device and the inserter on another: both installed
      {1, 1, {u"CVPU2 2 HOLE PUNCH"}, {u"CVPIK POST INSERTER"}, u"CV2HolePunch", u"INSTALLED"},
      // options the mapping does not know: not installed
      {0, 1, {}, {u"CVXX9 FOLDER"}, u"NotInstalled", u"NOTINSTALLED"},
  };
  for (const Case& c : cases) {
    // The punch starts as installed, so the last case passes only if the step actively sets it
    // back to NotInstalled.
    sheet_.SetCurrent("CVPunchUnitType", u"CV2HolePunch");
    sheet_.SetCurrent("CVPostInsertionKit", u"NOTINSTALLED");
    // The counts limit which models are read. Nothing clears the store between cases, so in the
    // last one PHD1-OPTIONS-MODEL-1 still holds the CVPU2 punch and PHD2-OPTIONS-MODEL-2 the CVPIK
    // inserter; with counts of 0 and 1 neither may be seen.
    config_.BWriteNumber(u"PHD1-NUMBER-OF-OPTIONS", c.count1);
    config_.BWriteNumber(u"PHD2-NUMBER-OF-OPTIONS", c.count2);
    for (size_t i = 0; i < c.models1.size(); ++i) Text((u"PHD1-OPTIONS-MODEL-" + std::u16string(1, u'1' + i)).c_str(), c.models1[i]);
    for (size_t i = 0; i < c.models2.size(); ++i) Text((u"PHD2-OPTIONS-MODEL-" + std::u16string(1, u'1' + i)).c_str(), c.models2[i]);
    config_.VApplyPaperHandlingOptions(1);
    EXPECT_EQ(sheet_.Current("CVPunchUnitType"), c.punch) << c.count1 << "/" << c.count2;
    EXPECT_EQ(sheet_.Current("CVPostInsertionKit"), c.kit) << c.count1 << "/" << c.count2;
  }
}

TEST_F(ApplyTest, InstallableTraysFromCapacitiesAndModels) {
  struct Case {
    std::vector<std::pair<int, DWORD>> capacities;
    std::vector<std::pair<int, const char16_t*>> models;
    const char16_t* tray2;
    const char16_t* optional;
  } cases[] = {
      {{{2, 500}, {3, 500}}, {}, u"INSTALLED", u"Tray3_500"},
      // the capacity must equal the size record's
      {{{2, 250}, {5, 1500}}, {}, u"NOTINSTALLED", u"Tray3_1500"},
      // recognised by the model text of an input
      {{}, {{3, u"cv1500h high capacity"}}, u"NOTINSTALLED", u"Tray3_1500"},
      {{}, {}, u"NOTINSTALLED", u"NONE"},
  };
  for (const Case& c : cases) {
    sheet_.SetCurrent("Tray2", u"INSTALLED");
    sheet_.SetCurrent("OptionalPaperSources", u"Tray3_500");
    // Every input is put back to its unanswered form, so nothing carries over from the case
    // before. The number placeholder, 6400, equals none of the capacities in the size records (500
    // and 1500) and so selects no tray.
    for (int n = 1; n <= 15; ++n) {
      WCHAR name[64];
      wsprintfW(name, u"prtInputMaxCapacity%d", n);
      config_.BWriteNumber(name, CV_BIDI_NUMBER_PLACEHOLDER);
      wsprintfW(name, u"prtInputModel%d", n);
      config_.BWriteTextPlaceholder(name);
    }
    // The input's number need not match the digit in the option's name: 1500 on input 5 selects
    // Tray3_1500.
    for (auto [n, v] : c.capacities) {
      WCHAR name[64];
      wsprintfW(name, u"prtInputMaxCapacity%d", n);
      config_.BWriteNumber(name, v);
    }
    for (auto [n, m] : c.models) {
      WCHAR name[64];
      wsprintfW(name, u"prtInputModel%d", n);
      Text(name, m);
    }
    // Both steps work on the same sheet. In the third case only a model is known, and the tray
    // chosen from it must still stand after the capacity step has met nothing but placeholders.
    config_.VApplyInputModels(1);
    config_.VApplyInputCapacities(1);
    EXPECT_EQ(sheet_.Current("Tray2"), c.tray2);
    EXPECT_EQ(sheet_.Current("OptionalPaperSources"), c.optional);
    config_.VFreeAnswerSlots();
  }
}

TEST_F(ApplyTest, JobRetentionTakesTheLastUnconstrainedOption) {
  sheet_.SetCurrent("JobRetention", u"NOTINSTALLED");
  // The warning icon is how the sheet marks an option as constrained. INSTALLED is the last
  // option, so while it carries the flag the choice falls back to NOTINSTALLED before it. No
  // device answer is written for this step.
  sheet_.Option("JobRetention", u"INSTALLED").Flags |= OPTPF_OVERLAY_WARNING_ICON;
  config_.VApplyJobRetention();
  EXPECT_EQ(sheet_.Current("JobRetention"), u"NOTINSTALLED");
  sheet_.Option("JobRetention", u"INSTALLED").Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
  config_.VApplyJobRetention();
  EXPECT_EQ(sheet_.Current("JobRetention"), u"INSTALLED");
}

TEST_F(ApplyTest, MediaNamesFollowTheMaskAndTheRange) {
  Text(u"MEDIA13-NAME", u"Letterhead");
  Text(u"MEDIA14-NAME", u"Recycled");
  Text(u"MEDIA15-NAME", u" ");
  Text(u"MEDIA16-NAME", std::u16string(70, u'x'));
  struct Case {
    // The last byte holds bits 0 to 7, and bit n stands for medium n + 1. So 30 00 sets bits 12
    // and 13 for media 13 and 14, while 00 01 00 sets bit 8, medium 9, below the range 13-26.
    std::vector<BYTE> mask;
    std::vector<std::u16string> names;
  } cases[] = {
      // bits 12 and 13: media 13 and 14
      {{0x30, 0x00}, {u"Letterhead", u"Recycled"}},
      // no mask: the whole range; " " names nothing; 63 characters at most
      {{0x00}, {u"Letterhead", u"Recycled", std::u16string(63, u'x')}},
      // bit 8 lies outside the range: no name, the printer data goes
      {{0x00, 0x01, 0x00}, {}},
  };
  for (const Case& c : cases) {
    // An old value is planted each time, so the test sees it replaced by the new list or, when no
    // name is left, removed. Its 8 bytes are three characters and the terminator.
    SetPrinterDataW(printer_, const_cast<LPWSTR>(u"UserDefinedMedia"), REG_SZ, (LPBYTE)u"old", 8);
    Bytes(u"MEDIA-NAMES-AVAILABLE", c.mask);
    EXPECT_EQ(config_.BApplyMediaNames(), int(c.names.size()));
    std::vector<BYTE> data;
    if (c.names.empty()) {
      EXPECT_FALSE(PrinterValue(u"UserDefinedMedia"));
    } else {
      ASSERT_TRUE(PrinterValue(u"UserDefinedMedia", &data));
      EXPECT_EQ(data, Multi(c.names));
      EXPECT_EQ(Stored(u"UserDefinedMedia"), Multi(c.names));
    }
  }
  // Without the range feature the step does nothing.
  sheet_.extraSettings.erase("CVMediaPMLRange");
  EXPECT_EQ(config_.BApplyMediaNames(), 0);
}

TEST_F(ApplyTest, BinNamesOnlyForAMailbox) {
  Text(u"prtOutputName1", u"Top Bin");
  Text(u"prtOutputName2", u"A Very Long Output Bin Name");
  sheet_.SetCurrent("AccessoryOutputBins", u"MBM3Mailbox");
  EXPECT_EQ(config_.BApplyOutputBinNames(), 2);
  // Bin names are cut at 17 characters, unlike the 63 allowed for media.
  EXPECT_EQ(Stored(u"OutputBinNames"), Multi({u"Top Bin", u"A Very Long Outpu"}));
  sheet_.SetCurrent("AccessoryOutputBins", u"500Stapler");
  EXPECT_EQ(config_.BApplyOutputBinNames(), 0);
  EXPECT_FALSE(PrinterValue(u"OutputBinNames"));
}

TEST_F(ApplyTest, NotifyDateIsStampedOnlyWhenAListChanged) {
  auto multi = [](std::vector<std::u16string> names) {
    std::u16string m;
    for (auto& n : names) m += n + u'\0';
    return m + u'\0';
  };
  struct Case {
    std::u16string before, after;
    bool stamped;
  } cases[] = {
      {multi({u"Letterhead", u"Bond"}), multi({u"LETTERHEAD", u"bond"}), false},
      {multi({u"Letterhead", u"Bond"}), multi({u"Letterhead", u"Card"}), true},
      {multi({u"Letterhead"}), multi({u"Letterhead", u"Card"}), true},
      {u"", u"", false},
  };
  for (const Case& c : cases) {
    // Removed before each case; otherwise the stamp of the third case would still be there when
    // the fourth expects none.
    DeletePrinterDataW(printer_, const_cast<LPWSTR>(u"NotifyDate"));
    DWORD cbBefore = DWORD(c.before.size() * 2), cbAfter = DWORD(c.after.size() * 2);
    config_.VStampNotifyDateIfChanged(c.before.c_str(), c.after.c_str(), cbBefore, cbAfter);
    std::vector<BYTE> data;
    EXPECT_EQ(PrinterValue(u"NotifyDate", &data), c.stamped);
    if (c.stamped) {
      std::string text;
      // Keeps the low byte of each UTF-16 unit up to the terminator, which is enough for digits,
      // slashes and colons.
      for (size_t i = 0; i + 1 < data.size() && data[i]; i += 2) text += char(data[i]);
      EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\d/\d\d/\d{4}:\d\d:\d\d:\d\d)"))) << text;
    }
  }
}

TEST_F(ApplyTest, TheApplyRunsOnlyOnFreshAnswersAndOnlyWithTheSheet) {
  // The device reports kilobytes and the options are in megabytes: 262144 / 1024 = 256, the option
  // expected at the end.
  config_.BWriteNumber(u"hrMemorySize", 262144);
  sheet_.SetCurrent("Memory", u"16");
  // nothing pending: nothing changes
  config_.VApplyDeviceValues();
  config_.BWriteNumber(u"DevSetUpdate", 0);
  config_.VApplyDeviceValues();
  EXPECT_EQ(sheet_.Current("Memory"), u"16");
  // pending, but no sheet to select on: the answers wait
  config_.BWriteNumber(u"DevSetUpdate", 1);
  config_.m_pOEMUIParam = nullptr;
  config_.VApplyDeviceValues();
  // The flag is still 1 because it is cleared only by an apply that had a sheet; clearing it here
  // would lose the answers for the next call.
  EXPECT_EQ(Stored(u"DevSetUpdate"), (std::vector<BYTE>{1, 0, 0, 0}));
  config_.m_pOEMUIParam = sheet_.Param();
  config_.VApplyDeviceValues();
  EXPECT_EQ(sheet_.Current("Memory"), u"256");
  EXPECT_EQ(Stored(u"DevSetUpdate"), (std::vector<BYTE>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace device_apply_test
