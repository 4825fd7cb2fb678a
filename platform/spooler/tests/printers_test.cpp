// Printers and drivers: records at each level, changes, errors, persistence.
#include <cstring>

#include "platform/spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

// Exercises the printer and driver calls against the fixture's installed printer: records at
// several levels, changes, additions, deletions and the errors for refused requests. The helpers
// fetch a record by asking for its size first and then filling a byte buffer, which the tests view
// as the structure of that level. Strings and DEVMODEs in a record point into that buffer, so it
// must stay alive while they are read. Changes are made by editing a fetched record and setting it
// again, and several tests restart the spooler and open new handles to see that the result
// persists.
class PrintersTest : public SpoolerTest {
 protected:
  std::vector<BYTE> Get(HANDLE h, DWORD level) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(needed);
    // One byte less than the reported size must fail, which proves the size is the exact minimum
    // and not a generous estimate. The size is never zero for the levels fetched here, because
    // even an empty level 9 record holds its structure, so the subtraction cannot wrap.
    EXPECT_FALSE(GetPrinterW(h, level, buf.data(), needed - 1, &needed));
    EXPECT_TRUE(GetPrinterW(h, level, buf.data(), needed, &needed)) << GetLastError();
    return buf;
  }
  std::vector<BYTE> Driver(HANDLE h, DWORD level) {
    DWORD needed = 0;
    // The null environment stands for the current one, which the level 3 record later names as
    // "Windows x64".
    EXPECT_FALSE(GetPrinterDriverW(h, nullptr, level, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buf(needed);
    EXPECT_TRUE(GetPrinterDriverW(h, nullptr, level, buf.data(), needed, &needed)) << GetLastError();
    return buf;
  }
  HANDLE Add(const std::u16string& name, const std::u16string& driver, const std::u16string& port) {
    // The structure takes pointers to writable strings, so the constant arguments are copied into
    // locals that last until AddPrinterW returns. Fields not set here stay null or zero. The
    // caller gets the handle, or null with the reason in GetLastError.
    std::u16string n = name, d = driver, p = port;
    PRINTER_INFO_2W info{};
    info.pPrinterName = n.data();
    info.pDriverName = d.data();
    info.pPortName = p.data();
    return AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  }
};

TEST_F(PrintersTest, LevelsReportThePrinter) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  auto b2 = Get(h, 2);
  auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(b2.data());
  EXPECT_EQ(p2->pServerName, nullptr);
  EXPECT_EQ(std::u16string(p2->pPrinterName), kPrinter);
  EXPECT_EQ(std::u16string(p2->pPortName), u"C:\\Out\\office.prn");
  EXPECT_EQ(std::u16string(p2->pDriverName), driver_);
  EXPECT_EQ(std::u16string(p2->pPrintProcessor), u"winprint");
  EXPECT_EQ(std::u16string(p2->pDatatype), u"RAW");
  EXPECT_TRUE(p2->Attributes & PRINTER_ATTRIBUTE_LOCAL);
  EXPECT_TRUE(p2->Attributes & PRINTER_ATTRIBUTE_DEFAULT) << "the first printer becomes the default";
  ASSERT_NE(p2->pDevMode, nullptr);
  EXPECT_EQ(std::u16string(p2->pDevMode->dmDeviceName), kPrinter);
  // The DEVMODE shares the buffer with strings of varying length, so its offset has to be rounded
  // up before it can be read through a typed pointer.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p2->pDevMode) % 8, 0u);
  auto b4 = Get(h, 4);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_4W*>(b4.data())->pPrinterName), kPrinter);
  auto b1 = Get(h, 1);
  // The description ends in a comma because its last part is empty for this printer; the separator
  // is kept all the same.
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_1W*>(b1.data())->pDescription),
            std::u16string(kPrinter) + u"," + driver_ + u",");
  // Level 9 (the user's DEVMODE) is empty until one is set.
  auto b9 = Get(h, 9);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(b9.data())->pDevMode, nullptr);
  DEVMODEW dm = *p2->pDevMode;
  dm.dmPaperSize = DMPAPER_A4;
  PRINTER_INFO_9W nine{&dm};
  // The handle has only PRINTER_ACCESS_USE. That is enough for level 9, whereas the next test
  // shows the same right being refused for level 2.
  ASSERT_TRUE(SetPrinterW(h, 9, reinterpret_cast<LPBYTE>(&nine), 0)) << "a user sets their own defaults";
  Restart(root_);
  // The handle is opened anew after the restart, so the paper size read below comes from what was
  // saved.
  h = Open(PRINTER_ACCESS_USE);
  b9 = Get(h, 9);
  ASSERT_NE(reinterpret_cast<PRINTER_INFO_9W*>(b9.data())->pDevMode, nullptr);
  EXPECT_EQ(reinterpret_cast<PRINTER_INFO_9W*>(b9.data())->pDevMode->dmPaperSize, DMPAPER_A4);
  DWORD needed;
  // An unsupported level is reported as such, not as the ERROR_INSUFFICIENT_BUFFER that a null
  // buffer gets at a valid level.
  EXPECT_FALSE(GetPrinterW(h, 3, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_LEVEL));
}

TEST_F(PrintersTest, SetPrinterChangesAndRenamesAndNeedsAdministration) {
  HANDLE use = Open(PRINTER_ACCESS_USE);
  // Level 2 is set as a whole record, so the test starts from the current one and replaces single
  // pointers. The strings and the DEVMODE put in must outlive the calls that use them.
  auto buf = Get(use, 2);
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buf.data());
  std::u16string comment = u"Second floor", name = u"Office Renamed";
  info->pComment = comment.data();
  // The same buffer is used again below with an administrator's handle, so the missing right is
  // what makes this call fail.
  EXPECT_FALSE(SetPrinterW(use, 2, buf.data(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  info->pPrinterName = name.data();
  DEVMODEW dm = *info->pDevMode;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  info->pDevMode = &dm;
  ASSERT_TRUE(SetPrinterW(admin, 2, buf.data(), 0)) << GetLastError();
  Restart(root_);
  HANDLE h = nullptr;
  std::u16string old = kPrinter;
  EXPECT_FALSE(OpenPrinterW(old.data(), &h, nullptr));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  h = Open(PRINTER_ACCESS_USE, name);
  auto after = Get(h, 2);
  auto* p = reinterpret_cast<PRINTER_INFO_2W*>(after.data());
  EXPECT_EQ(std::u16string(p->pComment), comment);
  EXPECT_EQ(p->pDevMode->dmOrientation, DMORIENT_LANDSCAPE) << "level 2 carries the global DEVMODE";
  EXPECT_TRUE(p->Attributes & PRINTER_ATTRIBUTE_DEFAULT) << "the default follows the rename";
  // Errors: unknown driver, port or print processor change nothing.
  HANDLE a2 = Open(PRINTER_ALL_ACCESS, name);
  // Each case has exactly one bad field and two acceptable ones, so the expected error can come
  // only from that field. The port is made bad by the line break in its name.
  struct Case {
    const char16_t* driver;
    const char16_t* port;
    const char16_t* processor;
    DWORD error;
  } cases[] = {
      {u"No Such Driver", u"LPT1:", u"winprint", ERROR_UNKNOWN_PRINTER_DRIVER},
      {driver_.c_str(), u"bad\nport", u"winprint", ERROR_UNKNOWN_PORT},
      {driver_.c_str(), u"LPT1:", u"noproc", ERROR_UNKNOWN_PRINTPROCESSOR},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps pointers to the previous round's local strings from being
    // used again.
    auto b = Get(a2, 2);
    auto* i = reinterpret_cast<PRINTER_INFO_2W*>(b.data());
    std::u16string d = c.driver, po = c.port, pr = c.processor;
    i->pDriverName = d.data();
    i->pPortName = po.data();
    i->pPrintProcessor = pr.data();
    EXPECT_FALSE(SetPrinterW(a2, 2, b.data(), 0));
    EXPECT_EQ(GetLastError(), c.error);
  }
  // Two of the refused cases asked for LPT1:, a valid port. Finding the original port still there
  // shows that no part of a refused record was applied.
  auto last = Get(a2, 2);
  EXPECT_EQ(std::u16string(reinterpret_cast<PRINTER_INFO_2W*>(last.data())->pPortName), u"C:\\Out\\office.prn");
}

TEST_F(PrintersTest, AddEnumerateAndDeletePrinters) {
  HANDLE added = Add(u"Second", driver_, u"USB001");
  ASSERT_NE(added, nullptr) << GetLastError();
  // Closing the handle leaves the printer in place, as the duplicate check and the enumeration
  // below require.
  ClosePrinter(added);
  // The name differs from "Second" only in case, so printer names are compared without regard to
  // it.
  EXPECT_EQ(Add(u"second", driver_, u"USB001"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_ALREADY_EXISTS));
  EXPECT_EQ(Add(u"Third", u"Nope", u"USB001"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTER_DRIVER));
  // An empty name, a backslash, which separates server and printer in a network name, and a comma,
  // which separates the parts of the level 1 description, are all refused.
  for (const char16_t* bad : {u"", u"a\\b", u"a,b"}) {
    EXPECT_EQ(Add(bad, driver_, u"USB001"), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));
  }
  DWORD needed = 0, count = 0;
  EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(EnumPrintersW(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  // The installed printer and "Second" make two; the refused additions left nothing behind.
  ASSERT_EQ(count, 2u);
  auto* list = reinterpret_cast<PRINTER_INFO_4W*>(buf.data());
  EXPECT_EQ(std::u16string(list[1].pPrinterName), u"Second");

  // This handle stays open past the deletion on purpose: it must then report ERROR_PRINTER_DELETED
  // rather than act as an unknown handle.
  HANDLE use = Open(PRINTER_ACCESS_USE, u"Second");
  EXPECT_FALSE(DeletePrinter(use));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  HANDLE admin = Open(PRINTER_ALL_ACCESS, u"Second");
  ASSERT_TRUE(DeletePrinter(admin));
  EXPECT_FALSE(GetPrinterW(use, 2, nullptr, 0, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DELETED));
  Restart(root_);
  HANDLE h = nullptr;
  std::u16string second = u"Second";
  EXPECT_FALSE(OpenPrinterW(second.data(), &h, nullptr));
  // The driver stays while a printer uses it.
  std::u16string d = driver_;
  // "Second" is gone, but the fixture's own printer still uses the driver.
  EXPECT_FALSE(DeletePrinterDriverW(nullptr, nullptr, d.data()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PRINTER_DRIVER_IN_USE));
}

TEST_F(PrintersTest, DriverRecordsNameTheInstalledFiles) {
  HANDLE h = Open(PRINTER_ACCESS_USE);
  WCHAR dirBuf[MAX_PATH];
  DWORD needed = 0;
  // Sizes are in bytes, not characters: MAX_PATH is 260, so the buffer offers 520.
  ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dirBuf), sizeof dirBuf, &needed));
  std::u16string dir = dirBuf;
  // The terminator is counted as well, so a path of 10 characters needs 22 bytes.
  EXPECT_EQ(needed, (dir.size() + 1) * 2);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(Native(dir).rfind(root_, 0), 0u) << "the driver directory lies in the system folder";
  // Four bytes hold one character and the terminator, too little for any full path.
  EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dirBuf), 4, &needed));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  ASSERT_TRUE(GetPrintProcessorDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dirBuf), sizeof dirBuf, &needed));
  EXPECT_EQ(Native(dirBuf).rfind(root_, 0), 0u);

  auto b1 = Driver(h, 1);
  EXPECT_EQ(std::u16string(reinterpret_cast<DRIVER_INFO_1W*>(b1.data())->pName), driver_);
  auto b3 = Driver(h, 3);
  auto* d3 = reinterpret_cast<DRIVER_INFO_3W*>(b3.data());
  EXPECT_EQ(d3->cVersion, 3u);
  EXPECT_EQ(std::u16string(d3->pEnvironment), u"Windows x64");
  EXPECT_EQ(std::u16string(d3->pDataFile), dir + u"\\3\\cvxoffice.gpd");
  // without the package's filter the universal driver's UI core is the UI module
  EXPECT_EQ(std::u16string(d3->pConfigFile), dir + u"\\3\\unidrvui.dll");
  EXPECT_TRUE(fs::exists(Native(d3->pDataFile)));
  std::vector<std::u16string> deps;
  // The list is a run of null-terminated strings closed by an empty one. The step uses the name
  // just stored: after one of 4 characters, p moves on by 5. A null list gives no names.
  for (const WCHAR* p = d3->pDependentFiles; p && *p; p += deps.back().size() + 1) deps.emplace_back(p);
  EXPECT_NE(std::find(deps.begin(), deps.end(), dir + u"\\3\\CVXOFFICE.INI"), deps.end());
  for (const auto& f : deps) EXPECT_TRUE(fs::exists(Native(f))) << cvx::spooler::Narrow(f);
  auto b6 = Driver(h, 6);
  auto* d6 = reinterpret_cast<DRIVER_INFO_6W*>(b6.data());
  EXPECT_EQ(std::u16string(d6->pDataFile), std::u16string(d3->pDataFile));
  // The high half of a FILETIME is zero only for about the first 429 seconds of 1601, so a nonzero
  // value shows that a real date was filled in.
  EXPECT_NE(d6->ftDriverDate.dwHighDateTime, 0u);
  EXPECT_EQ(std::u16string(d6->pszMfgName), u"Corvane");
  DWORD count = 0;
  needed = 0;
  EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"winprint"), 1, nullptr, 0, &needed, &count);
  std::vector<BYTE> types(needed);
  ASSERT_TRUE(EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"winprint"), 1, types.data(), needed, &needed,
                                           &count));
  auto* t = reinterpret_cast<DATATYPES_INFO_1W*>(types.data());
  // The count is checked before the fixed positions 0 and 6 are read, and the order of the
  // datatypes is part of what is tested.
  ASSERT_EQ(count, 8u);
  EXPECT_EQ(std::u16string(t[0].pName), u"RAW");
  EXPECT_EQ(std::u16string(t[6].pName), u"NT EMF 1.008");
  // The buffer is already large enough for a valid answer, so the failure comes from the
  // processor's name and not from the size.
  EXPECT_FALSE(EnumPrintProcessorDatatypesW(nullptr, const_cast<LPWSTR>(u"nope"), 1, types.data(), needed, &needed,
                                            &count));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_UNKNOWN_PRINTPROCESSOR));
}

}  // namespace
}  // namespace spooler_test
