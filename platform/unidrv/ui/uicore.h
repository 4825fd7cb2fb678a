// Layer: internal to platform/unidrv
// The universal driver's UI core (unidrvui.so): one session per call of a
// driver UI entry point or per shown sheet. A session keeps the printer, its
// description, the committed option selections (document and printer
// features), the public DEVMODE and the plug-in's DEVMODE part, the core's
// OPTITEMs and the UI plug-in loaded for it.
#pragma once

#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/driverui.h"
#include "platform/unidrv/description.h"
#include "platform/unidrv/printoemui.h"
#include "platform/unidrv/selection.h"

namespace cvx::unidrv::ui {

class Session;
class DriverUI;
class CoreHelper;

// What the core hands the plug-in as `pci`/`poemuiobj`: the OEMUIOBJ first,
// so that the session is found again from it.
struct SessionObject {
  OEMUIOBJ obj;
  Session* session;
};

// The UI plug-in of a printer, loaded through its class object.
class Plugin {
 public:
  Plugin() = default;
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The plug-in module of a printer's driver (full path), empty when the
  // driver names none.
  static std::u16string ModuleOf(HANDLE printer);
  // The same among a driver's dependent files (full paths).
  static std::u16string ModuleAmong(const std::vector<std::u16string>& files);
  // Loads the module and makes the object; false with *error when the
  // module, its class object or the object fails.
  bool Load(const std::u16string& path, std::string* error);

  HMODULE module = nullptr;
  IPrintOemUI* ui = nullptr;
  IPrintOemUI2* ui2 = nullptr;  // when the object offers it
  DWORD signature = 0;
  DWORD version = 0;
};

// The core's OPTITEMs of a sheet, with the records they point to. The core's
// items come first, the plug-in's right after them in the same array (the
// common UI shows them as one list).
struct ItemSet {
  int mode = 0;                       // OEMCUIP_DOCPROP or OEMCUIP_PRNPROP
  std::vector<OPTITEM> items;         // core items, then the plug-in's
  size_t coreCount = 0;
  std::vector<long> feature;          // per core item: feature index, -1 for others
  std::deque<OPTTYPE> types;
  std::deque<std::vector<OPTPARAM>> params;
  std::deque<USERDATA> userdata;
  std::deque<std::u16string> texts;
};

// The copy item of a document sheet has no feature of its own; nor have the
// form-to-tray items of the device sheet (kTrayItem - n: the n-th option of
// InputBin, its Sel an option of PaperSize).
inline constexpr long kCopiesItem = -2;
inline constexpr long kTrayItem = -100;
// The core's own standard items of a document sheet, ahead of the
// description's features, always in this order: page order, pages per
// sheet, scale, TrueType option, ICM method, ICM intent, quality.
inline constexpr long kPageOrderItem = -3;  // DMPUB_PAGEORDER: core setting "PageOrder"
inline constexpr long kNupItem = -4;        // DMPUB_NUP: dmNup
inline constexpr long kScaleItem = -5;      // DMPUB_SCALE: dmScale, 1..400 % (the item's range)
inline constexpr long kTTOptionItem = -6;   // DMPUB_TTOPTION: dmTTOption
inline constexpr long kIcmMethodItem = -7;  // DMPUB_ICMMETHOD: dmICMMethod
inline constexpr long kIcmIntentItem = -8;  // DMPUB_ICMINTENT: dmICMIntent
inline constexpr long kQualityItem = -9;    // DMPUB_QUALITY: core setting "Quality"

// The tray and form names of "TrayFormTable", and the table itself for the
// trays' forms (the bin's index in InputBin to PaperSize's).
std::u16string TrayNameOf(const Option& bin);
std::u16string FormNameOf(const Option& paper);
std::vector<BYTE> TrayFormTable(const Feature& bins, const Feature& papers, const std::map<size_t, size_t>& trays);

// The values behind the standard items' options, in option order.
inline constexpr DWORD kNupChoices[] = {1, 2, 4, 6, 9, 16};
inline constexpr DWORD kTTOptionChoices[] = {DMTT_DOWNLOAD, DMTT_SUBDEV, DMTT_BITMAP};
inline constexpr DWORD kIcmMethodChoices[] = {DMICMMETHOD_NONE, DMICMMETHOD_SYSTEM, DMICMMETHOD_DRIVER,
                                              DMICMMETHOD_DEVICE};
inline constexpr DWORD kIcmIntentChoices[] = {DMICM_SATURATE, DMICM_CONTRAST, DMICM_COLORIMETRIC,
                                              DMICM_ABS_COLORIMETRIC};
// The core's own settings in its DEVMODE part, beside the features' entries
// (written only when not the first, default, value).
inline constexpr const char* kPageOrderValues[] = {"Normal", "Reverse"};
inline constexpr const char* kQualityValues[] = {"Better", "Best", "Draft"};

// The core's own setting `name` ("PageOrder", "Quality", "Booklet") among
// the entries of the core part of a DEVMODE of `dmBytes` bytes, or "" when
// it is not there.
std::string CoreSetting(const DEVMODEW* dm, size_t dmBytes, std::string_view name);
// Printer data (REG_BINARY) with the form loaded in each tray: one record
// per paper source but the automatic one, in the description's order, each
//   tray name   UTF-16 with its terminating zero (the source's name as
//               DC_BINNAMES gives it, at most 23 characters)
//   form name   UTF-16 with its terminating zero (the paper's name as
//               DC_PAPERNAMES gives it, at most 63 characters)
//   flags       DWORD, little-endian, 0 (none defined)
// and nothing after the last record. A source without a form assigned holds
// the description's default paper.
inline constexpr const char16_t* kTrayFormValue = u"TrayFormTable";

class Session {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A session for a printer given by handle (kept open by the caller) or
  // by name; null with the thread error set when the printer or its
  // description cannot be read.
  static std::unique_ptr<Session> Open(HANDLE printer, const std::u16string& name);
  // The session an OEMUIOBJ of a live session stands for, else null.
  static Session* FromObject(PVOID pci);

  // Loads the printer's UI plug-in (when its driver names one) and calls it
  // up to DevMode; false with the thread error set when a named plug-in
  // fails to load or refuses the core's interface.
  bool LoadPlugin();
  // The working DEVMODE from `in` (dmBytes bytes, null for the defaults),
  // checked; the printer's feature settings over it.
  bool LoadDevmode(const DEVMODEW* in, size_t dmBytes);
  // The whole DEVMODE: public part, the core's part (of a fixed size per
  // printer), the plug-in's part.
  std::vector<uint8_t> Devmode();
  size_t DevmodeSize() const;
  // The size of the printer's DEVMODEs before one is loaded: the plug-in's
  // part as long as the plug-in says it is.
  size_t DevmodeSizeUnloaded();

  // ---- committed state
  const PrinterDescription& Description() const { return *d_; }
  std::shared_ptr<const PrinterDescription> DescriptionPtr() const { return d_; }
  const Selection& Selected() const { return sel_; }
  // The current option keyword of a feature; null for an unknown feature.
  const std::string* CurrentOption(std::string_view feature) const;
  // Chooses an option by index; false when either is out of range.
  bool Choose(size_t feature, size_t option);
  // DrvUpdateUISetting: commits an item of this session's items.
  bool Commit(const OPTITEM* item, DWORD previous, DWORD mode);
  // The public fields follow the committed selection (form name included).
  void SyncPublic();
  // Stores the printer features of the selection as the printer's settings,
  // and the form-to-tray table.
  DWORD SavePrinterSettings();
  // The paper option loaded in each bin option (the bin's index in InputBin
  // to PaperSize's); read from the printer at first use.
  std::map<size_t, size_t>& TrayForms();
  // Writes the form-to-tray table of the description's defaults when the
  // printer has none yet.
  void InitTrayForms();
  // The forms added to the spooler that the printer takes as custom sizes:
  // the paper item lists them after the description's papers.
  const std::vector<spooler::CustomSizeForm>& Forms() const { return forms_; }
  // The place among Forms() of the form the DEVMODE chooses, -1 for none.
  int FormSlot() const;
  // Chooses form `slot` of Forms(): its custom-size option, and its paper
  // number, name and size in the public DEVMODE; false for no such form.
  bool ChooseForm(size_t slot);
  // The core's own settings: page order (0 front to back, 1 back to front)
  // and quality (an index of kQualityValues).
  int PageOrder() const { return pageOrder_; }
  int Quality() const { return quality_; }
  void SetPageOrder(int order) { pageOrder_ = order ? 1 : 0; }
  bool SetQuality(int quality);

  // ---- the sheet's items
  // Builds the core's items for a sheet kind and asks the plug-in for its
  // own (CommonUIProp count, then fill); `mayChange`: the sheet may change
  // the settings (OEMCUIP_UPDATE_PERMISSION).
  bool BuildItems(int mode, bool mayChange = true);
  ItemSet& Items() { return items_; }
  // Marks the options excluded by the current selections (all core items).
  void RefreshMarks();

  // ---- for the entry points
  POEMUIOBJ UiObject() { return &object_.obj; }
  Plugin* LoadedPlugin() { return plugin_.ui ? &plugin_ : nullptr; }
  DEVMODEW* PublicDevmode() { return &pub_; }
  std::vector<uint8_t>& PluginPart() { return oem_; }
  HANDLE Printer() const { return printer_; }
  const std::u16string& PrinterName() const { return name_; }
  std::u16string& MutableName() { return name_; }
  HANDLE Heap() const { return heap_; }
  OEMCUIPPARAM& CuiParam() { return cuip_; }
  OEMUIPSPARAM& SheetParam() { return psp_; }
  IUnknown* CoreHelperObject() const;

 private:
  Session() = default;
  size_t CorePartSize() const;
  // The plug-in's call parameters for a DEVMODE from `in`, and the size of
  // its part (0 when it gives none it may have).
  OEMDMPARAM PluginParam(const DEVMODEW* in);
  size_t PluginPartSize(OEMDMPARAM* p);
  void PluginDevmode(const DEVMODEW* in, size_t dmBytes);
  // Notes a paper of the driver's own that `in` names (driverPaper_).
  void KeepDriverPaper(const DEVMODEW* in, size_t dmBytes);

  std::u16string name_;
  HANDLE printer_ = nullptr;
  bool ownHandle_ = false;
  std::shared_ptr<const PrinterDescription> d_;
  Selection sel_;
  DEVMODEW pub_{};
  std::vector<uint8_t> oem_;
  SessionObject object_{};
  OEMUIPROCS procs_{};
  Plugin plugin_;
  DriverUI* driverUi_ = nullptr;
  CoreHelper* coreHelper_ = nullptr;
  HANDLE heap_ = nullptr;
  ItemSet items_;
  std::map<size_t, size_t> trays_;
  std::vector<spooler::CustomSizeForm> forms_;
  // The custom size the DEVMODE had (its option, paper number, width and
  // length in tenths of a millimetre), kept while another paper is chosen,
  // as the core's part keeps it; no option: none.
  struct KeptCustomSize {
    size_t option = SIZE_MAX;
    SHORT paper = 0, width = 0, length = 0;
  } customSize_;
  // A paper the driver numbers itself (above DMPAPER_USER: its own stored
  // papers, which neither the description nor the spooler's forms know), as
  // the caller's DEVMODE named it: its number, name and the size given with
  // it. The core prints it on the paper option it chose for it (`option`)
  // and gives it back as it came while that option stays chosen; no
  // option: none.
  struct DriverPaper {
    size_t option = SIZE_MAX;
    SHORT paper = 0, width = 0, length = 0;
    DWORD fields = 0;  // DM_FORMNAME, DM_PAPERWIDTH and DM_PAPERLENGTH as given
    WCHAR name[CCHFORMNAME] = {};
  } driverPaper_;
  int pageOrder_ = 0;
  int quality_ = 0;
  bool traysRead_ = false;
  OEMCUIPPARAM cuip_{};
  OEMUIPSPARAM psp_{};
};

// The helper objects published to the plug-in; they answer for a session
// while it lives, and fail once it has gone.
DriverUI* NewDriverUI(Session* session);
CoreHelper* NewCoreHelper(Session* session);
void Detach(DriverUI* object);
void Detach(CoreHelper* object);
IUnknown* AsUnknown(DriverUI* object);
IUnknown* AsUnknown(CoreHelper* object);

// DrvGetDriverSetting over a session (the OEMUIPROCS and IPrintOemDriverUI entry).
HRESULT GetDriverSetting(PVOID pci, PCSTR feature, PVOID output, DWORD cbSize, PDWORD needed, PDWORD count);
HRESULT UpdateUISetting(PVOID pci, PVOID item, DWORD previous, DWORD mode);

// Records a failure of the UI core on the debug output ("unidrvui: ...").
void Trace(const std::string& message);

}  // namespace cvx::unidrv::ui
