// Printer data: sizes, types, order, keys, access rights and persistence.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/spooler/internal.h"
#include "platform/spooler/printerprops.h"
#include "platform/spooler/tests/spooler_fixture.h"
#include "platform/unidrv/selection.h"

namespace spooler_test {
namespace {

class PrinterDataTest : public SpoolerTest {
 protected:
  void SetUp() override {
    SpoolerTest::SetUp();
    admin_ = Open(PRINTER_ALL_ACCESS);
  }
  DWORD Set(const char16_t* key, const char16_t* name, DWORD type, const std::vector<BYTE>& data) {
    return SetPrinterDataExW(admin_, key, name, type, const_cast<BYTE*>(data.data()), static_cast<DWORD>(data.size()));
  }
  std::vector<std::u16string> Keys(const char16_t* key) {
    DWORD needed = 0;
    DWORD rc = EnumPrinterKeyW(admin_, key, nullptr, 0, &needed);
    EXPECT_EQ(rc, ERROR_MORE_DATA);
    std::u16string all(needed / 2, u'\0');
    EXPECT_EQ(EnumPrinterKeyW(admin_, key, all.data(), needed, &needed), ERROR_SUCCESS);
    std::vector<std::u16string> out;
    for (size_t i = 0; i < all.size() && all[i];) {
      size_t end = all.find(u'\0', i);
      out.push_back(all.substr(i, end - i));
      i = end + 1;
    }
    return out;
  }
  // Names, types and data of a key's values in enumeration order.
  std::vector<std::pair<std::u16string, std::vector<BYTE>>> Values(const char16_t* key) {
    DWORD needed = 0, count = 0;
    EXPECT_EQ(EnumPrinterDataExW(admin_, key, nullptr, 0, &needed, &count), ERROR_MORE_DATA);
    EXPECT_EQ(count, 0u);
    std::vector<BYTE> buf(needed);
    EXPECT_EQ(EnumPrinterDataExW(admin_, key, buf.data(), needed - 1, &needed, &count), ERROR_MORE_DATA);
    EXPECT_EQ(EnumPrinterDataExW(admin_, key, buf.data(), needed, &needed, &count), ERROR_SUCCESS);
    std::vector<std::pair<std::u16string, std::vector<BYTE>>> out;
    auto* v = reinterpret_cast<PRINTER_ENUM_VALUESW*>(buf.data());
    for (DWORD i = 0; i < count; ++i) {
      EXPECT_EQ(v[i].cbValueName, (std::u16string(v[i].pValueName).size() + 1) * 2);
      out.emplace_back(v[i].pValueName, std::vector<BYTE>(v[i].pData, v[i].pData + v[i].cbData));
    }
    return out;
  }
  HANDLE admin_ = nullptr;
};

std::vector<BYTE> Dword(DWORD v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }

TEST_F(PrinterDataTest, ShortBufferAnswersMoreDataWithTheNeededSize) {
  std::vector<BYTE> data(37, 0xA5);
  ASSERT_EQ(Set(u"CVPresetRoot", u"Blob", REG_BINARY, data), ERROR_SUCCESS);
  BYTE buf[64];
  DWORD type = 0, needed = 0;
  EXPECT_EQ(GetPrinterDataExW(admin_, u"CVPresetRoot", u"Blob", &type, buf, 36, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 37u);
  EXPECT_EQ(type, DWORD(REG_BINARY));
  needed = 0;
  EXPECT_EQ(GetPrinterDataExW(admin_, u"CVPresetRoot", u"Blob", &type, nullptr, 0, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 37u);
  EXPECT_EQ(GetPrinterDataExW(admin_, u"CVPresetRoot", u"Blob", &type, buf, 37, &needed), ERROR_SUCCESS);
  EXPECT_EQ(memcmp(buf, data.data(), 37), 0);
  // Plain printer data lives in "PrinterDriverData".
  ASSERT_EQ(SetPrinterDataW(admin_, const_cast<LPWSTR>(u"CVDUMMY"), REG_DWORD, Dword(0).data(), 4), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"CVDUMMY"), &type, buf, 3, &needed), ERROR_MORE_DATA);
  EXPECT_EQ(needed, 4u);
  EXPECT_EQ(GetPrinterDataExW(admin_, u"PrinterDriverData", u"cvdummy", &type, buf, 4, &needed), ERROR_SUCCESS);
  EXPECT_EQ(GetPrinterDataExW(admin_, u"CVPresetRoot", u"Missing", &type, buf, 4, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataExW(admin_, u"NoSuchKey", u"Blob", &type, buf, 4, &needed), ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterDataTest, MultiStringRoundTripsByteExact) {
  // "Roll1" NUL "Ärger" NUL NUL, and a list whose last string lacks its
  // second terminator: both come back exactly as written.
  const std::vector<BYTE> lists[] = {
      {'R', 0, 'o', 0, 'l', 0, 'l', 0, '1', 0, 0, 0, 0xC4, 0, 'r', 0, 'g', 0, 'e', 0, 'r', 0, 0, 0, 0, 0},
      {'6', 0, '0', 0, '0', 0, 0, 0, '3', 0, '0', 0, '0', 0, 0, 0},
      {},
  };
  for (const auto& data : lists) {
    ASSERT_EQ(Set(u"PrinterDriverData", u"CVResolutions", REG_MULTI_SZ, data), ERROR_SUCCESS);
    Restart(root_);
    admin_ = Open(PRINTER_ALL_ACCESS);
    DWORD type = 0, needed = 0;
    std::vector<BYTE> back(64, 0xEE);
    ASSERT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"CVResolutions"), &type, back.data(), 64, &needed),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
    ASSERT_EQ(needed, data.size());
    EXPECT_EQ(std::vector<BYTE>(back.begin(), back.begin() + needed), data);
    EXPECT_EQ(back[needed], 0xEE) << "nothing written past the value";
  }
}

TEST_F(PrinterDataTest, ValuesAndKeysEnumerateInInsertionOrder) {
  for (const char16_t* name : {u"Zeta", u"alpha", u"Mid"}) ASSERT_EQ(Set(u"K", name, REG_DWORD, Dword(1)), ERROR_SUCCESS);
  // Replacing a value keeps its place; names compare without regard to case.
  ASSERT_EQ(Set(u"K", u"ALPHA", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"K\\Sub2", u"x", REG_SZ, {}), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"K\\Sub1", u"x", REG_SZ, {}), ERROR_SUCCESS);
  auto check = [&] {
    auto values = Values(u"K");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].first, u"Zeta");
    EXPECT_EQ(values[1].first, u"alpha");
    EXPECT_EQ(values[1].second, Dword(2));
    EXPECT_EQ(values[2].first, u"Mid");
    EXPECT_EQ(Keys(u"K"), (std::vector<std::u16string>{u"Sub2", u"Sub1"}));
  };
  check();
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  check();
  // EnumPrinterDataW walks "PrinterDriverData" by index, in the same order.
  for (const char16_t* name : {u"B", u"A"}) SetPrinterDataW(admin_, const_cast<LPWSTR>(name), REG_DWORD, Dword(7).data(), 4);
  WCHAR name[16];
  BYTE data[4];
  DWORD cbName = 0, cbData = 0, type = 0;
  EXPECT_EQ(EnumPrinterDataW(admin_, 0, nullptr, 0, &cbName, &type, nullptr, 0, &cbData), ERROR_SUCCESS);
  EXPECT_EQ(cbName, 4u);
  EXPECT_EQ(cbData, 4u);
  ASSERT_EQ(EnumPrinterDataW(admin_, 1, name, sizeof name, &cbName, &type, data, 4, &cbData), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name), u"A");
  EXPECT_EQ(EnumPrinterDataW(admin_, 1, name, 2, &cbName, &type, data, 4, &cbData), ERROR_MORE_DATA);
  EXPECT_EQ(EnumPrinterDataW(admin_, 2, name, sizeof name, &cbName, &type, data, 4, &cbData), ERROR_NO_MORE_ITEMS);
}

TEST_F(PrinterDataTest, DeletePrinterKeyRemovesTheSubkeys) {
  ASSERT_EQ(Set(u"CVPresetRoot\\PresetPoolData", u"PresetPool:1", REG_BINARY, {1, 2}), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"CVPresetRoot\\WatermarkPoolData\\Deep", u"v", REG_BINARY, {3}), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ, {'a', 0, 0, 0}), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Other", u"kept", REG_DWORD, Dword(5)), ERROR_SUCCESS);
  ASSERT_EQ(DeletePrinterKeyW(admin_, u"cvpresetroot"), ERROR_SUCCESS);
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  DWORD type, needed;
  BYTE buf[8];
  EXPECT_EQ(GetPrinterDataExW(admin_, u"CVPresetRoot\\PresetPoolData", u"PresetPool:1", &type, buf, 8, &needed),
            ERROR_FILE_NOT_FOUND);
  DWORD count = 0;
  EXPECT_EQ(EnumPrinterDataExW(admin_, u"CVPresetRoot\\WatermarkPoolData\\Deep", buf, 8, &needed, &count),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(EnumPrinterKeyW(admin_, u"CVPresetRoot", nullptr, 0, &needed), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetPrinterDataExW(admin_, u"Other", u"kept", &type, buf, 8, &needed), ERROR_SUCCESS);
  EXPECT_EQ(DeletePrinterKeyW(admin_, u"CVPresetRoot"), ERROR_FILE_NOT_FOUND);
  // Bad key paths are refused, not taken as the root.
  for (const char16_t* bad : {u"\\Other", u"Other\\", u"A\\\\B"})
    EXPECT_EQ(DeletePrinterKeyW(admin_, bad), ERROR_INVALID_PARAMETER) << cvx::spooler::Narrow(bad);
}

TEST_F(PrinterDataTest, WritesNeedAdministrativeRights) {
  ASSERT_EQ(Set(u"PrinterDriverData", u"Existing", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  HANDLE use = Open(PRINTER_ACCESS_USE);
  BYTE four[4] = {};
  auto writes = [&](HANDLE h) {
    return std::vector<DWORD>{
        SetPrinterDataW(h, const_cast<LPWSTR>(u"CVDUMMY"), REG_DWORD, four, 4),
        SetPrinterDataExW(h, u"CVPresetRoot", u"x", REG_DWORD, four, 4),
        DeletePrinterDataW(h, const_cast<LPWSTR>(u"Existing")),
        DeletePrinterDataExW(h, u"PrinterDriverData", u"Existing"),
        DeletePrinterKeyW(h, u"PrinterDriverData"),
    };
  };
  for (DWORD rc : writes(use)) EXPECT_EQ(rc, DWORD(ERROR_ACCESS_DENIED));
  DWORD type, needed;
  EXPECT_EQ(GetPrinterDataW(use, const_cast<LPWSTR>(u"Existing"), &type, four, 4, &needed), ERROR_SUCCESS);

  // A standard user cannot open for administration, nor write through a
  // handle opened before.
  cvx::testing::SetRegistryStandardUser(true);
  for (DWORD rc : writes(admin_)) EXPECT_EQ(rc, DWORD(ERROR_ACCESS_DENIED));
  HANDLE h = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string name = kPrinter;
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, &all));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  cvx::testing::SetRegistryStandardUser(false);
  EXPECT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"Existing"), &type, four, 4, &needed), ERROR_SUCCESS);
}

TEST_F(PrinterDataTest, SpoolerAnswersThePrintProcessorCapabilities) {
  PRINTPROCESSOR_CAPS_1 caps{};
  DWORD type = 0, needed = 0;
  ASSERT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), &type,
                            reinterpret_cast<BYTE*>(&caps), sizeof caps, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(needed, 16u);
  EXPECT_EQ(caps.dwLevel, 1u);
  EXPECT_TRUE(caps.dwPageOrderFlags & REVERSE_PRINT);
  EXPECT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"PrintProcCaps_EMF"), &type, nullptr, 0, &needed),
            ERROR_MORE_DATA);
  ASSERT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"PrintProcCaps_RAW"), &type, reinterpret_cast<BYTE*>(&caps),
                            sizeof caps, &needed),
            ERROR_SUCCESS);
  EXPECT_EQ(caps.dwPageOrderFlags & REVERSE_PRINT, 0u);
  EXPECT_EQ(GetPrinterDataW(admin_, const_cast<LPWSTR>(u"PrintProcCaps_NOPE"), &type, reinterpret_cast<BYTE*>(&caps),
                            sizeof caps, &needed),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(PrinterDataTest, DamagedPrinterFileIsReportedAndKept) {
  ASSERT_EQ(Set(u"K", u"v", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  Close(admin_);
  std::string dir = Native(u"C:\\Windows\\System32\\spool") + "/config/printers";
  std::string file = dir + "/cvx office.printer";
  std::string text = ReadAll(file);
  ASSERT_FALSE(text.empty());
  std::string damaged = text.substr(0, text.size() / 2) + "\nvalue broken";
  WriteAll(file, damaged);
  Restart(root_);
  auto problems = cvx::spooler::Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("cvx office.printer: line"), std::string::npos) << problems[0];
  HANDLE h = nullptr;
  std::u16string name = kPrinter;
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(ReadAll(file), damaged) << "a damaged file is left as it is";
}

// A printer read back from its file decodes its data only when asked for
// it: the values come back whole, also after the record was saved for
// another change without them being looked at, and a damaged value is found
// when the file is read, before anybody asks for it.
TEST_F(PrinterDataTest, ValuesReadFromTheFileComeBackWholeAndDamageIsFoundAtOnce) {
  std::vector<BYTE> big(5001);
  for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 7 + (i >> 8));
  const std::vector<BYTE> text = {'a', 0, 'b', 0, 0, 0};
  ASSERT_EQ(Set(u"Outer\\Inner", u"big", REG_BINARY, big), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Outer\\Inner", u"empty", REG_BINARY, {}), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Outer", u"text", REG_SZ, text), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Other", u"n", REG_DWORD, Dword(7)), ERROR_SUCCESS);
  Close(admin_);
  const decltype(Values(u"")) inner = {{u"big", big}, {u"empty", {}}}, outer = {{u"text", text}};
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "read back" : "saved again for its port, then read back");
    Restart(root_);
    if (round == 1) SetPort(u"C:\\Moved.prn");
    Restart(root_);
    EXPECT_TRUE(cvx::spooler::Problems().empty());
    admin_ = Open(PRINTER_ALL_ACCESS);
    EXPECT_EQ(Values(u"Outer\\Inner"), inner);
    EXPECT_EQ(Values(u"Outer"), outer);
    EXPECT_EQ(Values(u"Other"), (decltype(Values(u""))({{u"n", Dword(7)}})));
    Close(admin_);
  }

  // One digit of the long value made no digit.
  const std::string file = Native(u"C:\\Windows\\System32\\spool") + "/config/printers/cvx office.printer";
  std::string damaged = ReadAll(file);
  const size_t at = damaged.find("value big ");
  ASSERT_NE(at, std::string::npos);
  const size_t digit = damaged.find(' ', at + 10) + 1 + 4000;
  ASSERT_LT(digit, damaged.find('\n', at));
  damaged[digit] = 'g';
  WriteAll(file, damaged);
  Restart(root_);
  const auto problems = cvx::spooler::Problems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("bad value"), std::string::npos) << problems[0];
  HANDLE h = nullptr;
  std::u16string name = kPrinter;
  EXPECT_FALSE(OpenPrinterW(name.data(), &h, nullptr));
  EXPECT_EQ(ReadAll(file), damaged);
  admin_ = nullptr;
}

// Once its file has settled and was found sound, a printer is read only up
// to its data at a start, and its data is read from the file when first
// asked for. Changes made behind the spooler's back are still found: made
// before a start, even with the file's times put back, they are reported at
// the start; made after it (or damage no write shows), every read of the
// printer's data and every save of the printer refuse with a clear error, the
// file stays as it is, and the next start reports it. A sound file put in its
// place by another program is read as it stands.
TEST_F(PrinterDataTest, AFileFoundSoundIsReadWhenItsDataIsAskedForAndChangesBehindTheSpoolersBackAreFound) {
  std::vector<BYTE> big(5001);
  for (size_t i = 0; i < big.size(); ++i) big[i] = BYTE(i * 5 + (i >> 9));
  ASSERT_EQ(Set(u"Outer", u"big", REG_BINARY, big), ERROR_SUCCESS);
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  Close(admin_);
  const std::string file = Native(u"C:\\Windows\\System32\\spool") + "/config/printers/cvx office.printer";
  const std::string notes = Native(u"C:\\Windows\\System32\\spool") + "/config/printers.checked";
  const std::string withOne = ReadAll(file);
  // A few seconds on by the system's clock, the file has settled; the real
  // clock moves on by more than a tick of the file times.
  cvx::testing::SetTimeOffset(int64_t(10) * 10000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const auto noteAfterStart = [&] {
    Restart(root_);
    EXPECT_TRUE(cvx::spooler::Problems().empty());
    return ReadAll(notes);
  };
  ASSERT_NE(noteAfterStart().find(" cvx office.printer\n"), std::string::npos);
  const decltype(Values(u"")) values = {{u"big", big}, {u"n", Dword(1)}};
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(Values(u"Outer"), values);
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  Close(admin_);
  const std::string withTwo = ReadAll(file);
  noteAfterStart();
  const auto changeTime = [&] {
    struct stat st {};
    EXPECT_EQ(stat(notes.c_str(), &st), 0);
    return std::make_pair(st.st_ino, st.st_ctim.tv_nsec);
  };
  const auto noted = changeTime();
  noteAfterStart();
  EXPECT_EQ(changeTime(), noted) << "a start that finds the files as noted writes nothing";

  // Another program puts the file from before the change in its place.
  WriteAll(file + ".other", withOne);
  ASSERT_EQ(rename((file + ".other").c_str(), file.c_str()), 0);
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(Values(u"Outer"), values);
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  Close(admin_);
  noteAfterStart();

  // One digit of the long value made no digit, in place.
  std::string damaged = withTwo;
  const size_t digit = damaged.find("value big ");
  ASSERT_NE(digit, std::string::npos);
  damaged[damaged.find(' ', digit + 10) + 1 + 4000] = 'g';
  const auto damage = [&] {
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    WriteAll(file, damaged);
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  const auto reportedAtStart = [&] {
    Restart(root_);
    const auto problems = cvx::spooler::Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("cvx office.printer: line 2"), std::string::npos) << problems[0];
    EXPECT_NE(problems[0].find("bad value"), std::string::npos) << problems[0];
    EXPECT_EQ(ReadAll(file), damaged);
  };
  struct Case {
    const char* what;
    std::function<void()> before, after;  // the damage, before and after the start
    const char* reason;
  };
  const Case cases[] = {
      {"before the start, times put back", damage, [] {}, nullptr},
      {"after the start, times put back", [] {}, damage, "changed since the spooler read it"},
      // a note that holds for the damaged file: damage no write shows
      {"without a write",
       [&] {
         std::string note = ReadAll(notes);
         damage();
         struct stat st {};
         ASSERT_EQ(stat(file.c_str(), &st), 0);
         const size_t name = note.find(" cvx office.printer\n"), from = note.find(' ', note.rfind('\n', name) + 1);
         ASSERT_NE(from, std::string::npos);
         note.replace(note.find(' ', from + 1), name - note.find(' ', from + 1),
                      cvx::base::StampOf(st).Text());
         WriteAll(notes, note);
       },
       [] {}, "bad value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll(file + ".other", withTwo);
    ASSERT_EQ(rename((file + ".other").c_str(), file.c_str()), 0);
    noteAfterStart();
    c.before();
    Restart(root_);
    if (!c.reason) {
      reportedAtStart();
      continue;
    }
    EXPECT_TRUE(cvx::spooler::Problems().empty());
    admin_ = Open(PRINTER_ALL_ACCESS);
    c.after();
    DWORD needed = 0, count = 0, type = 0;
    BYTE buf[8];
    EXPECT_EQ(EnumPrinterDataExW(admin_, u"Outer", nullptr, 0, &needed, &count), DWORD(ERROR_FILE_CORRUPT));
    EXPECT_EQ(GetPrinterDataExW(admin_, u"Outer", u"n", &type, buf, 8, &needed), DWORD(ERROR_FILE_CORRUPT));
    EXPECT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(3)), DWORD(ERROR_FILE_CORRUPT));
    EXPECT_EQ(DeletePrinterKeyW(admin_, u"Outer"), DWORD(ERROR_FILE_CORRUPT));
    DWORD sizeNeeded = 0;
    GetPrinterW(admin_, 2, nullptr, 0, &sizeNeeded);
    std::vector<BYTE> info(sizeNeeded);
    ASSERT_TRUE(GetPrinterW(admin_, 2, info.data(), sizeNeeded, &sizeNeeded));
    std::u16string comment = u"changed";
    reinterpret_cast<PRINTER_INFO_2W*>(info.data())->pComment = comment.data();
    EXPECT_FALSE(SetPrinterW(admin_, 2, info.data(), 0));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
    Close(admin_);
    const auto problems = cvx::spooler::Problems();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find(c.reason), std::string::npos) << problems[0];
    EXPECT_EQ(ReadAll(file), damaged);
    reportedAtStart();
  }
}

// A printer whose data cannot be read is refused by every reader of its
// data: its saved properties, a job on it, the options a job is rendered
// with and a connection to it (its copy-files) all answer
// ERROR_FILE_CORRUPT rather than the model's defaults.
TEST_F(PrinterDataTest, EveryReaderOfAPrintersDataRefusesWhenItCannotBeRead) {
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(admin_, {{"DuplexUnit", "NOTINSTALLED"}}), DWORD(ERROR_SUCCESS));
  Close(admin_);
  const std::string file = Native(u"C:\\Windows\\System32\\spool") + "/config/printers/cvx office.printer";
  std::string damaged = ReadAll(file);
  const size_t value = damaged.find("value PrinterProperties ");
  ASSERT_NE(value, std::string::npos);
  damaged[damaged.find(' ', value + 24) + 3] = 'g';
  // Settled by the system's clock; the first start notes the file's stamp,
  // the second reads it up to its data.
  cvx::testing::SetTimeOffset(int64_t(10) * 10000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (int start = 0; start < 2; ++start) {
    Restart(root_);
    ASSERT_TRUE(cvx::spooler::Problems().empty());
  }
  WriteAll(file, damaged);

  std::string option;
  EXPECT_EQ(cvx::spooler::GetPrinterProperty(kPrinter, "DuplexUnit", &option), DWORD(ERROR_FILE_CORRUPT));
  DWORD error = 0;
  auto model = cvx::spooler::PrinterModel(kPrinter, &error);
  ASSERT_TRUE(model) << error;
  cvx::unidrv::Selection chosen = model->DefaultSelection();
  EXPECT_EQ(cvx::unidrv::ApplyPrinterSettings(*model, kPrinter, &chosen), DWORD(ERROR_FILE_CORRUPT));
  HANDLE user = Open(PRINTER_ACCESS_USE);
  std::u16string doc = u"Refused", type = u"RAW";
  DOC_INFO_1W info{doc.data(), nullptr, type.data()};
  EXPECT_EQ(StartDocPrinterW(user, 1, reinterpret_cast<LPBYTE>(&info)), 0u);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
  std::u16string name = kPrinter;
  std::u16string connection = u"\\\\localhost\\" + name;
  EXPECT_FALSE(AddPrinterConnectionW(connection.data()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_CORRUPT));
  EXPECT_EQ(ReadAll(file), damaged);
}

// A process that cannot open the folder's lock file for writing does not
// see the count of other processes' saves, so it reads every printer's data
// at its start: another process's save of the printer is not taken for a
// change behind the spooler's back.
TEST_F(PrinterDataTest, AProcessThatCannotFollowOtherProcessesSavesReadsThePrintersDataAtItsStart) {
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  const std::string spool = Native(u"C:\\Windows\\System32\\spool");
  const std::string file = spool + "/config/printers/cvx office.printer", lock = spool + "/spooler.lock";
  const std::string notes = spool + "/config/printers.checked";
  const std::string withOne = ReadAll(file);
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(2)), ERROR_SUCCESS);
  Close(admin_);
  cvx::testing::SetTimeOffset(int64_t(10) * 10000000);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  Restart(root_);
  ASSERT_TRUE(cvx::spooler::Problems().empty());
  const std::string noted = ReadAll(notes);
  ASSERT_NE(noted.find(" cvx office.printer\n"), std::string::npos);
  // A folder in the lock file's place cannot be opened for writing, not
  // even by the superuser.
  ASSERT_TRUE(fs::remove(lock));
  ASSERT_TRUE(fs::create_directory(lock));
  Restart(root_);
  EXPECT_TRUE(cvx::spooler::Problems().empty());
  // Another process saves the printer.
  WriteAll(file + ".other", withOne);
  ASSERT_EQ(rename((file + ".other").c_str(), file.c_str()), 0);
  admin_ = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(Values(u"Outer"), (decltype(Values(u""))({{u"n", Dword(2)}}))) << "as read at the start";
  EXPECT_TRUE(cvx::spooler::Problems().empty());
  EXPECT_EQ(ReadAll(notes), noted);
  Close(admin_);
  fs::remove(lock);
}

// A value set as it stands changes nothing and writes nothing (the driver
// probes for write access that way at every opening); a value that differs,
// by its data or its type, is written.
TEST_F(PrinterDataTest, AValueSetAsItStandsWritesNothing) {
  const std::string file = Native(u"C:\\Windows\\System32\\spool") + "/config/printers/cvx office.printer";
  // A second name for the file as it stands keeps its inode from being
  // taken by a file written later.
  const std::string kept = file + ".as-it-stood";
  const auto keep = [&] {
    fs::remove(kept);
    ASSERT_EQ(link(file.c_str(), kept.c_str()), 0);
  };
  const auto rewritten = [&] {
    struct stat now {}, before {};
    EXPECT_EQ(stat(file.c_str(), &now), 0);
    EXPECT_EQ(stat(kept.c_str(), &before), 0);
    return now.st_ino != before.st_ino;
  };
  ASSERT_EQ(Set(u"Outer", u"n", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  keep();
  ASSERT_EQ(Set(u"OUTER", u"N", REG_DWORD, Dword(1)), ERROR_SUCCESS);
  EXPECT_FALSE(rewritten());
  ASSERT_EQ(Set(u"Outer", u"n", REG_BINARY, Dword(1)), ERROR_SUCCESS);
  EXPECT_TRUE(rewritten());
  keep();
  ASSERT_EQ(Set(u"Outer", u"n", REG_BINARY, Dword(2)), ERROR_SUCCESS);
  EXPECT_TRUE(rewritten());
  // The registry's copy left behind (a write to it that failed) is written
  // again by the value set as it stands, and the file still is not.
  const std::u16string mirror =
      std::u16string(u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + kPrinter + u"\\Outer";
  const auto registryCopy = [&] {
    DWORD type = 0, size = 0;
    std::vector<BYTE> data(16);
    size = DWORD(data.size());
    EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, mirror.c_str(), u"n", RRF_RT_ANY, &type, data.data(), &size),
              ERROR_SUCCESS);
    data.resize(size);
    return std::make_pair(type, data);
  };
  EXPECT_EQ(registryCopy(), std::make_pair(DWORD(REG_BINARY), Dword(2)));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, mirror.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  const std::vector<BYTE> stale = Dword(1);
  ASSERT_EQ(RegSetValueExW(key, u"n", 0, REG_DWORD, stale.data(), DWORD(stale.size())), ERROR_SUCCESS);
  RegCloseKey(key);
  keep();
  ASSERT_EQ(Set(u"Outer", u"n", REG_BINARY, Dword(2)), ERROR_SUCCESS);
  EXPECT_FALSE(rewritten());
  EXPECT_EQ(registryCopy(), std::make_pair(DWORD(REG_BINARY), Dword(2)));
  fs::remove(kept);
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(Values(u"Outer"), (decltype(Values(u""))({{u"n", Dword(2)}})));
}

TEST_F(PrinterDataTest, ConcurrentWritersLoseNothing) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::u16string printer = kPrinter;
      PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
      HANDLE h = nullptr;
      ASSERT_TRUE(OpenPrinterW(printer.data(), &h, &all));
      for (int i = 0; i < 25; ++i) {
        std::u16string name = u"T" + std::u16string(1, char16_t(u'0' + t)) + u"-" + cvx::spooler::Widen(std::to_string(i));
        DWORD v = DWORD(t * 100 + i);
        EXPECT_EQ(SetPrinterDataExW(h, u"Threads", name.c_str(), REG_DWORD, reinterpret_cast<BYTE*>(&v), 4),
                  ERROR_SUCCESS);
      }
      ClosePrinter(h);
    });
  }
  for (auto& t : threads) t.join();
  Restart(root_);
  admin_ = Open(PRINTER_ALL_ACCESS);
  EXPECT_EQ(Values(u"Threads").size(), 100u);
}

}  // namespace
}  // namespace spooler_test
