// The alert rules against the simulated printer: the sample printer's own
// rules (the loaded-media check, composite and command alerts), the rule
// tree's loading and evaluation on small documents, the loaded-media
// check's form, type and width decisions, and the utility alerts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/cvcommon.h"
#include "oemui/ui/core/statusalerts.h"
#include "oemui/ui/device/alertmanager.h"
#include "oemui/ui/device/alertsource.h"
#include "oemui/ui/device/alertwnd.h"
#include "oemui/ui/device/tests/alert_page.h"
#include "platform/base/paths.h"
#include "oemui/ui/xml/tests/xmldoc.h"
#include "platform/testing.h"
#include "platform/windows.h"
#include "testsupport/net_printer.h"
#include "testsupport/system_folder.h"

namespace alert_manager_test {
namespace {

constexpr const char16_t* kPrinter = u"CVX Net";
constexpr const char16_t* kGuid = u"{3C4D5E6F-7081-92A3-B4C5-D6E7F8091A2B}";
constexpr const char16_t* kRunCD = u"C:\\Program Files\\CV Chroma Desk\\cvchroma.exe";

// An object of the printer's own subtree in the device-state file.
std::string Oid(const std::string& rest, const std::string& value) {
  return "oid.1.3.6.1.4.1.32473.2.3.9.4.2." + rest + " = " + value + "\n";
}

// Trays 1 and 2 of the sample's rules: size code and media id, and the tray
// the printer will use.
std::string Trays(int inUse, int size1, int type1, int size2, int type2) {
  return "roll1 = 2, " + std::to_string(size1) + ", Corvane, Tray 1, " + std::to_string(type1) + ", 6120\n" +
         "roll2 = 2, " + std::to_string(size2) + ", Corvane, Tray 2, " + std::to_string(type2) + ", 6120\n" +
         Oid("1.4.1.3.1.0", "int:" + std::to_string(inUse));
}

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

struct Alert {
  int severity;
  std::vector<int> ids;
  std::u16string command;
  bool operator==(const Alert&) const = default;
};
void PrintTo(const Alert& a, std::ostream* os) {
  *os << "{" << a.severity << ", [";
  for (int id : a.ids) *os << id << " ";
  *os << "], \"" << std::string(a.command.begin(), a.command.end()) << "\"}";
}

class AlertCheckTest : public cvxtest::NetPrinterTest {
 protected:
  std::string DeviceState() const override { return Trays(2, 101, 1, 101, 1); }
  DWORD ComModel() const override { return COINIT_MULTITHREADED; }
  void SetUp() override {
    NetPrinterTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(cvxtest::SetRestrictedUserGuid(printer_, kGuid), DWORD(ERROR_SUCCESS));
    SetMachineText(CV_UTILITY_KEY, u"Status", u"Active");
    SetMachineText(CV_CHROMA_KEY, u"RunCD", kRunCD);
    status_.printerName = kPrinter;
    status_.dwPortClass = 1;
    status_.mediaText = u"1";
    status_.sourceKeyword = u"FORMSOURCE";
    status_.localeText = u"en-US";
    status_.dwPDLType = 5;
    status_.lPaperWidth = 2159;
    status_.lPaperHeight = 2794;
  }

  static void SetValue(HKEY root, const std::u16string& key, const char16_t* name, DWORD type, const void* data,
                       DWORD cb) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(h, name, 0, type, static_cast<const BYTE*>(data), cb), ERROR_SUCCESS);
    RegCloseKey(h);
  }
  static void SetMachineText(const std::u16string& key, const char16_t* name, const std::u16string& text) {
    SetValue(HKEY_LOCAL_MACHINE, key, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2));
  }
  void LoadSample(CCVAlertManager* m) {
    xmltest::XmlText doc(Widen(cvxtest::ReadAll(cvxtest::SourceDir() + "/models/office/cvxoffice.xml")));
    ASSERT_TRUE(m->BLoadAlertRules(doc.Doc()));
  }
  std::vector<Alert> Check(CCVAlertManager& m) {
    EXPECT_TRUE(m.BCheckMediaAndAlerts(&status_));
    std::vector<Alert> out;
    for (const CCVAlertEntry& e : m.Alerts()) out.push_back({e.iSeverity, e.ids, e.commandLine});
    return out;
  }
  // A stored per-user device answer (a 16-bit number).
  void Store(const char16_t* name, DWORD value) {
    SetValue(HKEY_CURRENT_USER, std::u16string(u"Software\\Corvane\\") + kGuid + u"\\CVBIDIInfo", name, REG_DWORD,
             &value, 4);
  }

  CCVBidiMediaStatus status_;
};

TEST_F(AlertCheckTest, TheSamplePrintersRules) {
  CCVAlertManager m;
  LoadSample(&m);
  int id = 0;
  ASSERT_TRUE(m.BMediaTypeToId(u"cv_photo_glossy", &id));
  EXPECT_EQ(id, 3);
  WCHAR keyword[64];
  EXPECT_TRUE(m.BIdToMediaType(259, keyword, 64));
  EXPECT_EQ(std::u16string(keyword), u"CV_PREM_INKJET_PAPER");
  EXPECT_FALSE(m.BIdToMediaType(0, keyword, 64));
  EXPECT_FALSE(m.BMediaTypeToId(u"UserDefinedMedia1", &id));
  EXPECT_EQ(id, 0);

  const std::u16string maintenance = u"\"" + std::u16string(kRunCD) + u"\" \"-maintenance\" \"CVX Net\"";
  struct Case {
    const char* what;
    std::string device;
    std::u16string media;  // the job's media id
    std::u16string source;
    std::vector<Alert> alerts;
  } cases[] = {
      // Plain paper in tray 2, the job asks for photo paper (id 3).
      {"wrong media", Trays(2, 101, 1, 101, 1), u"3", u"FORMSOURCE", {{1, {6418}, u""}}},
      {"the media loaded", Trays(2, 101, 1, 101, 3), u"3", u"FORMSOURCE", {}},
      {"tray 1 is not the one used", Trays(2, 101, 3, 101, 1), u"3", u"PrinterAutoSelect", {{1, {6418}, u""}}},
      {"no media type asked", Trays(2, 101, 1, 101, 1), u"0", u"FORMSOURCE", {}},
      {"nothing loaded", Trays(2, 0, 1, 0, 1), u"3", u"FORMSOURCE", {{1, {5924}, u""}}},
      // A tray that is not an automatic source, a roll or the sheet feed.
      {"a source the form check does not know", Trays(2, 101, 1, 101, 1), u"1", u"Tray2", {{1, {5926}, u""}}},
      {"roll source with sheets loaded", Trays(2, 101, 1, 101, 1), u"1", u"Roll", {{1, {5926}, u""}}},
      {"sheet source", Trays(2, 101, 1, 101, 1), u"1", u"Sheet", {}},
      // The device's own alerts follow the media alerts, in rule order.
      {"both cartridges low", Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.1.0", "hex:03"), u"3", u"FORMSOURCE",
       {{1, {6418}, u""}, {2, {7430, 7431, 7432}, u""}}},
      {"colour cartridge low", Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.1.0", "hex:02"), u"1", u"FORMSOURCE",
       {{2, {7431, 7432}, u""}}},
      {"door open", Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.2.0", "int:1"), u"1", u"FORMSOURCE", {{1, {7434}, u""}}},
      {"maintenance with its command", Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.2.0", "int:2"), u"1", u"FORMSOURCE",
       {{4, {7433}, maintenance}}},
      {"a device that answers nothing", "silent = 1\n", u"1", u"FORMSOURCE", {{1, {6006}, u""}}},
      // The rules' values are asked together: the check's session and one
      // request give every alert.
      {"a device that answers two requests", Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.1.0", "hex:03") + "silent_after = 2\n",
       u"3", u"FORMSOURCE", {{1, {6418}, u""}, {2, {7430, 7431, 7432}, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.SetState(c.device);
    status_.mediaText = c.media;
    status_.sourceKeyword = c.source;
    EXPECT_EQ(Check(m), c.alerts);
  }
  // The tray the printer uses: its size code and media id.
  device_.SetState(Trays(2, 101, 1, 101, 1));
  status_.mediaText = u"3";
  Check(m);
  EXPECT_EQ(status_.loadedMediaType, u"1");
  EXPECT_EQ(status_.dwLoadedMediaSize, 101u);
  WCHAR text[512];
  EXPECT_TRUE(m.BGetRuleText(u"TRAYx-MEDIA-TYPE_LOADED", text, 512));
  EXPECT_EQ(std::u16string(text), u"1");

  // No device asked for a file port, nor without auto-configuration.
  device_.SetState("silent = 1\n");
  status_.dwPortClass = 6;
  EXPECT_EQ(Check(m), std::vector<Alert>{});
  status_.dwPortClass = 1;
  m.BSetAutoConfigInstalled(FALSE);
  EXPECT_EQ(Check(m), std::vector<Alert>{});
}

TEST_F(AlertCheckTest, UtilityAlerts) {
  CCVAlertManager m;
  LoadSample(&m);
  device_.SetState(Trays(2, 101, 1, 101, 1));
  // The utility's state: the value matches the start of "ACTIVE".
  const struct {
    const char16_t* value;
    bool active;
  } states[] = {{u"ACTIVE", true}, {u"act", true}, {u"", true}, {u"Inactive", false}, {u"ACTIVEX", false}};
  for (const auto& s : states) {
    SetMachineText(CV_UTILITY_KEY, u"Status", s.value);
    BOOL active = !s.active;
    EXPECT_TRUE(CCVAlertManager::BIsUtilityActive(&active));
    EXPECT_EQ(active != FALSE, s.active) << std::string(s.value, s.value + lstrlenW(s.value));
  }
  EXPECT_EQ(Check(m), (std::vector<Alert>{{2, {5933}, u""}}));
  m.BSetUtilityAlertEnabled(FALSE);
  EXPECT_EQ(Check(m), std::vector<Alert>{});
  m.BSetUtilityAlertEnabled(TRUE);
  SetMachineText(CV_UTILITY_KEY, u"Status", u"ACTIVE");

  // The paper list of the printer is out of date: a warning whose command
  // brings it up to date; never for the WB20 and WB60 drivers.
  const std::u16string printers = u"SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\CVX Net";
  SetMachineText(printers.c_str(), u"Printer Driver", u"CVX Office Driver");
  DWORD zero = 0;
  SetValue(HKEY_LOCAL_MACHINE, printers + u"\\PrinterDriverData\\PaperList", u"IsUpdated", REG_DWORD, &zero, 4);
  const std::u16string update = u"\"" + std::u16string(kRunCD) + u"\" \"CVX Net\" \"en-US\" \"update_papers\"";
  EXPECT_EQ(Check(m), (std::vector<Alert>{{4, {6121}, update}}));
  // Without the colour program the alert comes without a command.
  HKEY chroma = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, CV_CHROMA_KEY, 0, KEY_ALL_ACCESS, &chroma), ERROR_SUCCESS);
  RegDeleteValueW(chroma, u"RunCD");
  RegCloseKey(chroma);
  EXPECT_EQ(Check(m), (std::vector<Alert>{{4, {6121}, u""}}));
  SetMachineText(printers.c_str(), u"Printer Driver", u"CVX WB60 Driver");
  EXPECT_EQ(Check(m), std::vector<Alert>{});
}

// ---- rule trees of the test's own making

std::u16string Doc(const std::u16string& rules, const std::u16string& map = u"<media_type_to_id_map/>") {
  return u"<device><software><component><helper><alerts_pmloids>" + rules + u"</alerts_pmloids>" + map +
         u"</helper></component></software></device>";
}

std::u16string Rule(const std::u16string& name, const std::u16string& oid, const std::u16string& body = u"") {
  return u"<alerts_pmloid><alerts_pmlname>" + name + u"</alerts_pmlname><alerts_oidvalue>" + oid +
         u"</alerts_oidvalue>" + body + u"</alerts_pmloid>";
}

TEST(AlertRulesTest, LoadingKeepsTheValidElements) {
  xmltest::XmlText doc(Doc(
      Rule(u"A", u"1.1.0",
           u"<alerts_msg_list msg_suffix='900'>"
           u" <alerts_msg set_val='1' alert_msg_strid='11' severity='warning'/>"
           u" <alerts_msg set_val='1' alert_msg_strid='12' severity='error'/>"
           u" <alerts_msg set_val='1' alert_msg_strid='13' severity='warning_h'/>"
           u" <alerts_msg set_val='1' alert_msg_strid='14' severity='error'/>"
           u" <alerts_msg set_val='1' alert_msg_strid='15' severity='fatal'/>"       // not a severity word
           u" <alerts_msg set_val='1' alert_msg_strid='16' param_name='x'/>"         // not its attribute
           u" <alerts_msg set_val='1' alert_msg_strid='17'><cmdlineinfo>"
           u"  <cl_param param_name='-a' param_value='printername'/>"
           u"  <cl_param param_name='-b'/>"
           u"  <cl_param param_value='somethingelse'/>"
           u"  <cl_param param_name='-c' severity='error'/>"  // dropped
           u" </cmdlineinfo></alerts_msg>"
           u"</alerts_msg_list>") +
          u"<alerts_pmloid><alerts_pmlname></alerts_pmlname><alerts_oidvalue>1.2.0</alerts_oidvalue></alerts_pmloid>" +
          u"<alerts_pmloid><alerts_pmlname>NoOid</alerts_pmlname></alerts_pmloid>" +
          Rule(u"Groups", u"1.4.0",
               u"<dependent_alerts_pmloids_list>"
               u" <dependent_alerts_pmloids set_val='2' name='kept'>"
               u"  <alerts_range_pmloid range_lo='3' range_hi='5'><alerts_pmlname>R</alerts_pmlname>"
               u"   <alerts_oidvalue>1.5.%d</alerts_oidvalue></alerts_range_pmloid>"
               u"  <alerts_range_pmloid set_bit='1'><alerts_pmlname>Bad</alerts_pmlname>"
               u"   <alerts_oidvalue>1.5.%d</alerts_oidvalue></alerts_range_pmloid>"
               u" </dependent_alerts_pmloids>"
               u" <dependent_alerts_pmloids alert_msg_strid='3'/>"  // not its attribute
               u"</dependent_alerts_pmloids_list>") +
          u"<ALERTS_PMLOID><alerts_pmlname>Case</alerts_pmlname></ALERTS_PMLOID>",
      u"<media_type_to_id_map><media_type_to_id_entry mtype_optname='PLAIN' mtype_id='1'/>"
      u"<media_type_to_id_entry mtype_optname='NOID'/><media_type_to_id_entry mtype_id='4'/></media_type_to_id_map>"));
  CCVAlertManager m;
  EXPECT_TRUE(m.BLoadAlertRules(doc.Doc()));
  ASSERT_EQ(m.Rules().size(), 3u);  // the rule without a name's text is dropped, the upper-case one unknown
  const CCVAlertRule& a = *m.Rules()[0];
  std::vector<int> order;
  for (const CCVAlertMessage& msg : a.messages) order.push_back(msg.iStringId);
  // Errors go to the front, the others keep their order.
  EXPECT_EQ(order, (std::vector<int>{14, 12, 11, 13, 17}));
  EXPECT_EQ(a.iSuffix, 900);
  const auto& params = *a.messages.back().pCommandLine;
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[0].iKind, 2);
  EXPECT_EQ(params[1].iKind, 5);
  EXPECT_EQ(params[2].iKind, 6);
  EXPECT_FALSE(m.Rules()[1]->fHasOid);
  const CCVAlertRule& g = *m.Rules()[2];
  ASSERT_EQ(g.groups.size(), 1u);
  EXPECT_EQ(g.groups[0]->iSetValue, 2);
  EXPECT_EQ(g.groups[0]->iSetBit, -1);
  ASSERT_EQ(g.groups[0]->ranges.size(), 1u);
  EXPECT_EQ(g.groups[0]->ranges[0]->iRangeLow, 3);
  EXPECT_EQ(g.groups[0]->ranges[0]->iRangeHigh, 5);
  ASSERT_EQ(m.MediaTypeMap().size(), 1u);

  // The map decides the answer: missing or twice is FALSE (the rules stay).
  xmltest::XmlText noMap(u"<device>" + Doc(Rule(u"A", u"1.1.0"), u"") + u"</device>");
  EXPECT_FALSE(m.BLoadAlertRules(noMap.Doc()));
  EXPECT_EQ(m.Rules().size(), 1u);
  xmltest::XmlText twoMaps(Doc(Rule(u"A", u"1.1.0"), u"<media_type_to_id_map/><media_type_to_id_map/>"));
  EXPECT_FALSE(m.BLoadAlertRules(twoMaps.Doc()));
  xmltest::XmlText twoSections(u"<d>" + Doc(Rule(u"A", u"1.1.0")) + Doc(Rule(u"B", u"1.1.0"), u"") + u"</d>");
  EXPECT_TRUE(m.BLoadAlertRules(twoSections.Doc()));
  EXPECT_TRUE(m.Rules().empty());
}

TEST(AlertRulesTest, DeviceTextDecoding) {
  struct Case {
    std::vector<BYTE> bytes;
    bool ok;
    std::u16string text;
  } cases[] = {
      {{1, 21, 'A', 0xE9}, true, u"A\u00E9"},        // 277: one byte a character
      {{1, 11, 'x'}, true, u"x"},                    // 267
      {{2, 0x4E, 'O', 0, 'K', 0, 0, 0, 'Z', 0}, true, u"OK"},  // 590: 16-bit, up to a zero
      {{0xFD, 0xE8, 0xC3, 0xA9, 't', 0xC3, 0xA9}, true, u"\u00E9t\u00E9"},  // 65000: UTF-8
      {{'A', 'B', 'C', 0}, true, u"ABC"},            // printable: all of it from the code page
      {{0x10, 0x20, 'A'}, false, u""},               // neither a set nor printable
      {{1, 21}, false, u""},                         // nothing after the set
  };
  for (const Case& c : cases) {
    WCHAR out[16];
    EXPECT_EQ(CCVAlertManager::BDecodeDeviceText(c.bytes.data(), DWORD(c.bytes.size()), out, 16) != FALSE, c.ok);
    EXPECT_EQ(std::u16string(out), c.text);
  }
  // A text longer than the buffer is cut and reported.
  const std::vector<BYTE> longText = {1, 21, 'a', 'b', 'c', 'd', 'e'};
  WCHAR small[4];
  EXPECT_FALSE(CCVAlertManager::BDecodeDeviceText(longText.data(), DWORD(longText.size()), small, 4));
  EXPECT_EQ(std::u16string(small), u"abc");
}

TEST_F(AlertCheckTest, EvaluatingValuesBitsAndGroups) {
  // Every rule is answered by the device state below; the trays of the
  // sample's rules are not part of these documents, so only rule alerts
  // appear (the media check needs its rules).
  struct Case {
    const char* what;
    std::u16string rules;
    std::string device;
    std::vector<Alert> alerts;
  } cases[] = {
      {"two messages of one value", Rule(u"V", u"1.7.1.0",
                                         u"<alerts_msg_list><alerts_msg set_val='4' alert_msg_strid='10' severity='warning'/>"
                                         u"<alerts_msg set_val='4' alert_msg_strid='11' severity='warning'/>"
                                         u"<alerts_msg set_val='5' alert_msg_strid='12' severity='warning'/>"
                                         u"</alerts_msg_list>"),
       Oid("1.7.1.0", "int:4"), {{2, {10}, u""}, {2, {10, 11}, u""}}},
      {"bits with a suffix", Rule(u"B", u"1.7.2.0",
                                  u"<alerts_msg_list msg_suffix='900'>"
                                  u"<alerts_msg set_bit='0' alert_msg_strid='10' severity='warning'/>"
                                  u"<alerts_msg set_bit='1' alert_msg_strid='11' severity='warning'/>"
                                  u"<alerts_msg set_bit='2' alert_msg_strid='12' severity='error'/>"
                                  u"</alerts_msg_list>"),
       Oid("1.7.2.0", "hex:05"), {{1, {10, 12, 900}, u""}}},
      {"bits without a suffix", Rule(u"B", u"1.7.2.0",
                                     u"<alerts_msg_list>"
                                     u"<alerts_msg set_bit='0' alert_msg_strid='10' severity='warning'/>"
                                     u"<alerts_msg set_bit='2' alert_msg_strid='12' severity='warning'/>"
                                     u"</alerts_msg_list>"),
       Oid("1.7.2.0", "hex:05"), {{2, {10}, u""}, {2, {10, 12}, u""}}},
      {"a suffix whose bits select nothing", Rule(u"B", u"1.7.2.0",
                                                  u"<alerts_msg_list msg_suffix='900'>"
                                                  u"<alerts_msg set_bit='7' alert_msg_strid='10' severity='warning'/>"
                                                  u"</alerts_msg_list>"),
       Oid("1.7.2.0", "hex:0002"), {{5, {900}, u""}}},
      // Bit 3 reaches the group: its dynamic rule asks 1.7.4.4.0.
      {"a group reached through bit 3", Rule(u"G", u"1.7.3.0",
                                             u"<dependent_alerts_pmloids_list><dependent_alerts_pmloids set_bit='3'>"
                                             u"<alerts_dynamic_pmloid><alerts_pmlname>D</alerts_pmlname>"
                                             u"<alerts_oidvalue>1.7.4.%d.0</alerts_oidvalue><alerts_msg_list>"
                                             u"<alerts_msg set_val='1' alert_msg_strid='44' severity='warning'/>"
                                             u"</alerts_msg_list></alerts_dynamic_pmloid>"
                                             u"</dependent_alerts_pmloids></dependent_alerts_pmloids_list>"),
       Oid("1.7.3.0", "hex:08") + Oid("1.7.4.4.0", "int:1") + Oid("1.7.4.3.0", "int:0"), {{2, {44}, u""}}},
      // A group for any value, by value.
      {"a group for every value", Rule(u"G", u"1.7.3.0",
                                       u"<dependent_alerts_pmloids_list><dependent_alerts_pmloids>"
                                       u"<alerts_dynamic_pmloid><alerts_pmlname>D</alerts_pmlname>"
                                       u"<alerts_oidvalue>1.7.4.%d.0</alerts_oidvalue><alerts_msg_list>"
                                       u"<alerts_msg set_val='1' alert_msg_strid='45' severity='warning'/>"
                                       u"</alerts_msg_list></alerts_dynamic_pmloid>"
                                       u"</dependent_alerts_pmloids></dependent_alerts_pmloids_list>"),
       Oid("1.7.3.0", "int:6") + Oid("1.7.4.6.0", "int:1"), {{2, {45}, u""}}},
      // A range rule at index 7 whose bit 0 is set passes 7 to its group.
      {"a range rule's index", Rule(u"G", u"1.7.3.0",
                                    u"<dependent_alerts_pmloids_list><dependent_alerts_pmloids set_val='1'>"
                                    u"<alerts_range_pmloid range_lo='6' range_hi='7'><alerts_pmlname>R</alerts_pmlname>"
                                    u"<alerts_oidvalue>1.7.5.%d.0</alerts_oidvalue>"
                                    u"<dependent_alerts_pmloids_list><dependent_alerts_pmloids set_bit='0'>"
                                    u"<alerts_dynamic_pmloid><alerts_pmlname>D</alerts_pmlname>"
                                    u"<alerts_oidvalue>1.7.6.%d.0</alerts_oidvalue><alerts_msg_list>"
                                    u"<alerts_msg set_val='1' alert_msg_strid='46' severity='warning'/>"
                                    u"</alerts_msg_list></alerts_dynamic_pmloid>"
                                    u"</dependent_alerts_pmloids></dependent_alerts_pmloids_list>"
                                    u"</alerts_range_pmloid></dependent_alerts_pmloids></dependent_alerts_pmloids_list>"),
       Oid("1.7.3.0", "int:1") + Oid("1.7.5.6.0", "hex:00") + Oid("1.7.5.7.0", "hex:01") + Oid("1.7.6.7.0", "int:1") +
           Oid("1.7.6.1.0", "int:1"),
       {{2, {46}, u""}}},
      // Unknown objects and a rule without an identifier raise nothing.
      {"objects the device does not have", Rule(u"V", u"1.7.9.0",
                                                u"<alerts_msg_list><alerts_msg set_val='0' alert_msg_strid='10' severity='warning'/>"
                                                u"</alerts_msg_list>") +
                                               Rule(u"W", u"not an identifier",
                                                    u"<alerts_msg_list><alerts_msg set_val='0' alert_msg_strid='11' severity='warning'/>"
                                                    u"</alerts_msg_list>"),
       "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    xmltest::XmlText doc(Doc(c.rules));
    CCVAlertManager m;
    m.BLoadAlertRules(doc.Doc());
    device_.SetState(c.device);
    EXPECT_EQ(Check(m), c.alerts);
  }

  // A name both a group's dynamic rule and its nested rule: the dynamic one
  // answers the lookup.
  xmltest::XmlText doc(Doc(Rule(u"Top", u"1.7.3.0",
                                u"<dependent_alerts_pmloids_list><dependent_alerts_pmloids>" +
                                    Rule(u"Same", u"1.7.7.0") +
                                    u"<alerts_dynamic_pmloid><alerts_pmlname>Same</alerts_pmlname>"
                                    u"<alerts_oidvalue>1.7.8.%d.0</alerts_oidvalue></alerts_dynamic_pmloid>"
                                    u"</dependent_alerts_pmloids></dependent_alerts_pmloids_list>")));
  CCVAlertManager m;
  m.BLoadAlertRules(doc.Doc());
  device_.SetState(Oid("1.7.3.0", "int:2") + Oid("1.7.7.0", "int:70") + Oid("1.7.8.2.0", "int:82"));
  Check(m);
  int v = 0;
  EXPECT_TRUE(m.BGetRuleValue(u"Same", &v));
  EXPECT_EQ(v, 82);
  EXPECT_TRUE(m.BGetRuleValue(u"Top", &v));
  EXPECT_EQ(v, 2);
  EXPECT_FALSE(m.BGetRuleValue(u"same", &v));
}

TEST_F(AlertCheckTest, WidthAndFormOnAPrinterWithRolls) {
  // Several rolls: tray 1 the sheet feed, trays 2 and 3 the rolls; the
  // device will use the sheet feed, whose custom medium is 8640/720 inch
  // wide (304.8 mm; with the 1 mm allowance whole 306) and long enough.
  xmltest::XmlText doc(Doc(Rule(u"TRAY1-MEDIA-SIZE-LOADED", u"1.8.1.0") + Rule(u"TRAY2-MEDIA-SIZE-LOADED", u"1.8.2.0") +
                           Rule(u"TRAY3-MEDIA-SIZE-LOADED", u"1.8.3.0") + Rule(u"TRAYx-MEDIA-SIZE-LOADED", u"1.8.4.0") +
                           Rule(u"TRAYx-CUSTOM-MEDIA-WIDTH", u"1.8.5.0") +
                           Rule(u"TRAYx-CUSTOM-MEDIA-LENGTH", u"1.8.6.0")));
  CCVAlertManager m;
  m.BLoadAlertRules(doc.Doc());
  auto device = [&](int inUse, int roll1, int sheets = 101) {
    return Oid("1.8.1.0", "int:" + std::to_string(sheets)) + Oid("1.8.2.0", "int:" + std::to_string(roll1)) +
           Oid("1.8.3.0", "int:0") + Oid("1.8.4.0", "int:" + std::to_string(inUse)) + Oid("1.8.5.0", "int:8640") +
           Oid("1.8.6.0", "int:20000");
  };
  status_.dwSingleRoll = 0;
  status_.mediaText = u"0";
  struct Case {
    const char* what;
    std::u16string source;
    int inUse;
    LONG width;
    std::vector<Alert> alerts;
  } cases[] = {
      {"306.4 mm rounds to the medium's 306", u"Sheet", 101, 3064, {}},
      {"306.6 mm does not", u"Sheet", 101, 3066, {{1, {6516}, u""}}},
      {"a roll source with sheets in use", u"Roll1", 101, 2159, {{2, {6966}, u""}, {1, {5926}, u""}}},
      {"automatic selection about to use sheets", u"PrinterAutoSelect", 101, 3066, {{2, {6966}, u""}}},
      {"nothing loaded anywhere", u"Sheet", 0, 2159, {{1, {5924}, u""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device_.SetState(c.inUse == 0 ? device(0, 0, 0) : device(c.inUse, 32766));
    status_.sourceKeyword = c.source;
    status_.lPaperWidth = c.width;
    status_.lPaperHeight = 2794;
    EXPECT_EQ(Check(m), c.alerts);
  }
  // Roll 1 with the roll in use: its stored width decides (21600/720 inch).
  Store(u"TRAY2-MEDIA-SIZE-LOADED", 32766);
  Store(u"TRAY2-CUSTOM-MEDIA-WIDTH", 21600);
  device_.SetState(device(32766, 32766));
  status_.sourceKeyword = u"Roll1";
  // 21600/720 inch is 762 mm; with the 1 mm allowance whole 763.
  status_.lPaperWidth = 7600;
  EXPECT_EQ(Check(m), std::vector<Alert>{});
  status_.lPaperWidth = 7640;
  EXPECT_EQ(Check(m), (std::vector<Alert>{{1, {6516}, u""}}));
}

// The device's status text reaches the printer data through the spooler's
// empty status job, and the pen combination is read from there.
TEST_F(AlertCheckTest, TheStatusTextOfTheDevice) {
  auto refresh = [&] {
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"UpdateNow2KJob"), const_cast<LPWSTR>(u""), const_cast<LPWSTR>(u"RAW")};
    ASSERT_NE(StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc)), 0u);
    ASSERT_TRUE(EndDocPrinter(printer_));
  };
  CCVCommon common;
  // Version 1, pens of types 1 and 2 (black and colour): combination 70.
  device_.SetState("status = SN:CN1234;VSTATUS:0123456X789ABC00201000000020000000;\n");
  refresh();
  EXPECT_EQ(common.IQueryDeviceStatus(printer_, 30), 70);
  EXPECT_EQ(common.IQueryDeviceStatus(printer_, 20), 4);
  // State code 11: the device has no status to give.
  device_.SetState("status = S:0123456X789ABC0B20100000002000000\n");
  refresh();
  EXPECT_EQ(common.IQueryDeviceStatus(printer_, 30), -1);
  EXPECT_EQ(common.IQueryDeviceStatus(printer_, 1), 1);
}

std::string PicturePath(const std::string& name) {
  std::string dir = cvxtest::BuildDir() + "/pictures/device";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// The page's alert area after a check: plain paper in the tray the printer
// uses while the job asks for photo paper, both cartridges low, and the
// printer asking for maintenance. Texts come from the string module, icons
// from the UI resources; clicking the maintenance link starts its command.
TEST_F(AlertCheckTest, TheAlertsOnThePage) {
  CCVAlertManager m;
  LoadSample(&m);
  int photo = 0;
  ASSERT_TRUE(m.BMediaTypeToId(u"CV_PHOTO_GLOSSY", &photo));
  status_.mediaText = std::u16string(1, char16_t(u'0' + photo));
  device_.SetState(Trays(2, 101, 1, 101, 1) + Oid("1.4.1.5.1.0", "hex:03") + Oid("1.4.1.5.2.0", "int:2"));
  const std::vector<Alert> alerts = Check(m);
  ASSERT_EQ(alerts.size(), 3u);

  HMODULE strings = LoadLibraryExW(cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxstrings.dll").c_str(),
                                   nullptr, LOAD_LIBRARY_AS_DATAFILE);
  HMODULE pictures = LoadLibraryExW(cvx::base::WindowsPath(cvxtest::BuildLibDir() + "/cvxuires.dll").c_str(),
                                    nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(strings, nullptr);
  ASSERT_NE(pictures, nullptr);
  CVTEXTLOADER load = [&](int id, std::u16string* out) {
    WCHAR sz[1024] = {};
    if (LoadStringW(reinterpret_cast<HINSTANCE>(strings), UINT(id), sz, 1024) <= 0) return false;
    *out = sz;
    return true;
  };
  // One text an alert: a composite one joins its parts into its last text;
  // the media mismatch names the selected and the loaded media (the names
  // of media ids 3 and 1 of the printer description); the others name the
  // utility.
  auto text = [&](const Alert& a) {
    if (a.ids.size() > 1) return SJoinedSlotText(a.ids, load);
    std::u16string format, utility;
    EXPECT_TRUE(load(a.ids[0], &format));
    if (a.ids[0] == CV_ALERT_ID_WRONG_MEDIA) return SFormatAlert(format, {u"Photo Paper, Glossy", u"Plain Paper"});
    load(6977, &utility);
    return SFormatAlert(format, {utility, utility});
  };

  alerttest::AlertPage page;
  const RECT rc = page.TakePlaceholder(12, 12, 412, 140);
  CCVAlertWnd wnd;
  wnd.VSetClassName(u"CVAlertWnd_cvxui");
  ASSERT_TRUE(wnd.BCreate(page.hwnd(), page.instance(), reinterpret_cast<HINSTANCE>(pictures), MAKEINTRESOURCEW(336),
                          MAKEINTRESOURCEW(337), &rc));
  CCVAlertWndListener listener(&wnd);
  auto show = [&](const std::vector<Alert>& list) {
    listener.VClearAlerts();
    listener.VShow(TRUE);
    for (const Alert& a : list)
      EXPECT_TRUE(listener.BAddAlert(ISeverityOfSlotKind(DWORD(a.severity)), text(a),
                                     a.command.empty() ? nullptr : a.command.c_str()));
    UpdateWindow(wnd.HGetWindow());
  };
  show(alerts);
  const auto& items = wnd.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].numbered,
            u"[1/3] The selected media type (Photo Paper, Glossy) does not match the media loaded in the printer "
            u"(Plain Paper).");
  EXPECT_EQ(items[0].iIcon, 1);  // an error
  EXPECT_EQ(items[1].numbered, u"[2/3] Low on ink: Black cartridge-Color cartridge.");
  EXPECT_EQ(items[1].iIcon, 0);  // a warning
  EXPECT_EQ(items[2].numbered, u"[3/3] The printer needs maintenance. Click here to start it with CV Utility.");
  EXPECT_EQ(items[2].iIcon, 2);  // a warning with a command: a link
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(page.hwnd(), PicturePath("alert_window.png")));

  cvx::testing::ResetShell();
  const RECT& link = items[2].textRect;
  const LPARAM at = MAKELPARAM((link.left + link.right) / 2, (link.top + link.bottom) / 2);
  SendMessageW(wnd.HGetWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(wnd.HGetWindow(), WM_LBUTTONUP, 0, at);
  const auto calls = cvx::testing::TakeShellCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].function, "CreateProcessW");
  ASSERT_GE(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[1], u"\"" + std::u16string(kRunCD) + u"\" \"-maintenance\" \"CVX Net\"");
  UpdateWindow(wnd.HGetWindow());  // the visited link turns purple
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(page.hwnd(), PicturePath("alert_window_visited.png")));

  // The wrong media alone.
  device_.SetState(Trays(2, 101, 1, 101, 1));
  show(Check(m));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].numbered,
            u"[1/1] The selected media type (Photo Paper, Glossy) does not match the media loaded in the printer "
            u"(Plain Paper).");
  EXPECT_TRUE(cvx::testing::SaveWindowPicture(page.hwnd(), PicturePath("alert_window_wrong_media.png")));
  wnd.BDestroy();
  FreeLibrary(pictures);
  FreeLibrary(strings);
}

}  // namespace
}  // namespace alert_manager_test
