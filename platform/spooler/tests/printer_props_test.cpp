// Printer properties saved in the printer's data, and the printers' registry
// keys that carry their settings and printer data.
#include "platform/registry/registry.h"
#include "platform/spooler/printerprops.h"
#include "platform/spooler/tests/spooler_fixture.h"

namespace spooler_test {
namespace {

using cvx::spooler::PrinterProperty;

// Checks that installable options and printer data written through the spooler calls can be read
// back through the registry calls under the printer's key in HKEY_LOCAL_MACHINE. The fixture reads
// values and probes keys by path, while the tests write through a printer handle and compare the
// two views. The steps of each test build on one another: options are saved, reread after a
// restart and kept through refused changes, and a printer's key is followed through value
// deletion, rename and removal.
const std::u16string kKey = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

class PrinterPropsTest : public SpoolerTest {
 protected:
  // A value of the registry, or nullopt when it cannot be read.
  std::optional<std::vector<BYTE>> Reg(const std::u16string& key, const std::u16string& value, DWORD* type = nullptr) {
    DWORD size = 0, t = 0;
    // Without a buffer the call only reports the type and the size in bytes, which sizes the
    // vector for the second call.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(), RRF_RT_ANY, &t, nullptr, &size) != ERROR_SUCCESS)
      return std::nullopt;
    std::vector<BYTE> data(size);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), value.c_str(), RRF_RT_ANY, &t, data.data(), &size) !=
        ERROR_SUCCESS)
      return std::nullopt;
    // The second call rewrites size with the bytes it delivered. Trimming to that keeps leftover
    // zero bytes out of exact comparisons, such as the four-byte one for IsUpdated.
    data.resize(size);
    if (type) *type = t;
    return data;
  }
  bool KeyExists(const std::u16string& key) {
    HKEY h = nullptr;
    // Any failure to open counts as absent, not just a missing key.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
  }
  std::string Option(const char* feature) {
    std::string option;
    EXPECT_EQ(cvx::spooler::GetPrinterProperty(kPrinter, feature, &option), DWORD(ERROR_SUCCESS)) << feature;
    return option;
  }
};

TEST_F(PrinterPropsTest, SavedOptionsAnswerForThePrinterAndShowInTheRegistry) {
  // The model's defaults until something is saved; document features are not printer properties.
  EXPECT_EQ(Option("DuplexUnit"), "INSTALLED");
  EXPECT_EQ(Option("JobRetention"), "NOTINSTALLED");
  std::string ignored;
  EXPECT_EQ(cvx::spooler::GetPrinterProperty(kPrinter, "Duplex", &ignored), DWORD(ERROR_INVALID_PARAMETER));

  HANDLE admin = Open(PRINTER_ALL_ACCESS);
  // The feature is given in lower case here, yet it is read back and stored as "JobRetention", so
  // names match regardless of case and the model's spelling is kept.
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(admin, {{"jobretention", "INSTALLED"}, {"PrinterHardDisk", "INSTALLED"}}),
            DWORD(ERROR_SUCCESS));
  // This call names one option only. The two saved before it must survive, so a save merges into
  // the stored set instead of replacing it.
  ASSERT_EQ(cvx::spooler::SetPrinterProperties(admin, {{"DuplexUnit", "NOTINSTALLED"}}), DWORD(ERROR_SUCCESS));
  Restart(root_);
  EXPECT_EQ(Option("JobRetention"), "INSTALLED");
  EXPECT_EQ(Option("PrinterHardDisk"), "INSTALLED");
  EXPECT_EQ(Option("DuplexUnit"), "NOTINSTALLED");
  EXPECT_EQ(Option("DeviceIsMopier"), "NOTINSTALLED");

  // Refused as a whole: a document feature, an unknown option, a handle without the right.
  struct Case {
    // Each case starts with a valid change to DeviceIsMopier, which still has its default. If
    // settings were applied one at a time, that change would show up in the check after the
    // refused call.
    std::vector<PrinterProperty> settings;
    bool admin;
    DWORD error;
  } cases[] = {{{{"DeviceIsMopier", "INSTALLED"}, {"Duplex", "VERTICAL"}}, true, ERROR_INVALID_PARAMETER},
               {{{"DeviceIsMopier", "INSTALLED"}, {"JobRetention", "Maybe"}}, true, ERROR_INVALID_PARAMETER},
               {{{"DeviceIsMopier", "INSTALLED"}}, false, ERROR_ACCESS_DENIED}};
  for (const Case& c : cases) {
    HANDLE h = c.admin ? admin : Open(PRINTER_ACCESS_USE);
    EXPECT_EQ(cvx::spooler::SetPrinterProperties(h, c.settings), c.error);
    EXPECT_EQ(Option("DeviceIsMopier"), "NOTINSTALLED");
  }

  // What the registry holds: "Feature=Option" entries of every printer property, in model order.
  DWORD type = 0;
  auto value = Reg(kKey + kPrinter + u"\\PrinterDriverData", u"PrinterProperties", &type);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(type, DWORD(REG_MULTI_SZ));
  std::u16string text(value->size() / 2, u'\0');
  memcpy(text.data(), value->data(), text.size() * 2);
  std::vector<std::string> entries;
  // Each string ends in a null and an empty string ends the list. For "A=B", "C=D" the nulls are
  // at 3, 7 and 8: the loop takes 0 to 3 and 4 to 7, then stops because start and end are both 8.
  for (size_t start = 0, end; (end = text.find(u'\0', start)) != std::u16string::npos && end > start; start = end + 1)
    entries.push_back(cvx::spooler::Narrow(text.substr(start, end - start)));
  EXPECT_NE(std::find(entries.begin(), entries.end(), "JobRetention=INSTALLED"), entries.end());
  EXPECT_NE(std::find(entries.begin(), entries.end(), "DuplexUnit=NOTINSTALLED"), entries.end());
  std::vector<PrinterProperty> all;
  ASSERT_EQ(cvx::spooler::GetPrinterProperties(kPrinter, &all), DWORD(ERROR_SUCCESS));
  // Must stop the test on a mismatch, since the loop below indexes entries by the positions of
  // all.
  ASSERT_EQ(entries.size(), all.size());
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(entries[i], all[i].feature + "=" + all[i].option);
}

TEST_F(PrinterPropsTest, RegistryKeyFollowsThePrinterAndItsData) {
  HANDLE h = Open(PRINTER_ALL_ACCESS);
  const std::u16string printerKey = kKey + kPrinter;
  auto driver = Reg(printerKey, u"Printer Driver");
  ASSERT_TRUE(driver.has_value()) << "the installed printer has its key";
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(driver->data())), driver_);

  DWORD zero = 0;
  ASSERT_EQ(SetPrinterDataExW(h, u"PrinterDriverData\\PaperList", u"IsUpdated", REG_DWORD,
                              reinterpret_cast<LPBYTE>(&zero), 4), DWORD(ERROR_SUCCESS));
  // The size is in bytes: one UTF-16 unit for "g" and one for the terminator make 4.
  ASSERT_EQ(SetPrinterDataExW(h, u"CVPresetRoot", u"CVRestrictedUserGuid", REG_SZ,
                              reinterpret_cast<LPBYTE>(const_cast<char16_t*>(u"g")), 4), DWORD(ERROR_SUCCESS));
  // The backslash in the key name given to SetPrinterDataExW makes nested registry keys, while
  // CVPresetRoot lies directly under the printer's key.
  auto updated = Reg(printerKey + u"\\PrinterDriverData\\PaperList", u"IsUpdated");
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(*updated, std::vector<BYTE>(4, 0));
  EXPECT_TRUE(Reg(printerKey + u"\\CVPresetRoot", u"CVRestrictedUserGuid").has_value());

  // Only the value goes. The PaperList key itself stays, and the rename check below relies on
  // finding it.
  ASSERT_EQ(DeletePrinterDataExW(h, u"PrinterDriverData\\PaperList", u"IsUpdated"), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(Reg(printerKey + u"\\PrinterDriverData\\PaperList", u"IsUpdated").has_value());
  ASSERT_EQ(DeletePrinterKeyW(h, u"CVPresetRoot"), DWORD(ERROR_SUCCESS));
  EXPECT_FALSE(KeyExists(printerKey + u"\\CVPresetRoot"));

  // A renamed printer's key moves with its data; a deleted printer's key goes.
  DWORD needed = 0;
  // Expected to fail; it is called only to learn the size.
  GetPrinterW(h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buf(needed);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
  std::u16string renamed = u"Front Desk";
  // The record points at the local string, which therefore has to outlive SetPrinterW. The other
  // fields go back as they were read.
  reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pPrinterName = renamed.data();
  ASSERT_TRUE(SetPrinterW(h, 2, buf.data(), 0)) << GetLastError();
  EXPECT_FALSE(KeyExists(printerKey));
  EXPECT_TRUE(KeyExists(kKey + renamed + u"\\PrinterDriverData\\PaperList"));
  // The handle opened under the old name still refers to the printer after the rename.
  ASSERT_TRUE(DeletePrinter(h));
  EXPECT_FALSE(KeyExists(kKey + renamed));
}

}  // namespace
}  // namespace spooler_test
