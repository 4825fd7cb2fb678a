// Pre-configuration: an administrator's configuration, read from the
// pre-configuration library at installation and upgrade into printer data,
// applied to the settings when the property sheets open, written back to
// the library after a change; and the same items handed to one process
// through its own registry key by a ticket manager.
//
// This header holds the vocabulary shared by those steps: where the items
// are stored, the names of the items, the alias table from configuration
// names to feature keywords, the value translations both ways and the
// writers and readers of the items that live in the private DEVMODE.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode.h"
#include "common/preconfiglib.h"
#include "platform/windows.h"

struct OEMCUIPPARAM;
class CCVOemUI;

namespace cvxpcf {

// Printer-data keys and values.
inline constexpr const char16_t* kPhysicalKey = u"PCFDriverData\\Physical";
inline constexpr const char16_t* kDevModeItemsKey = u"PCFDriverData\\Printing\\DevModeItems";
inline constexpr const char16_t* kOptItemsKey = u"PCFDriverData\\Printing\\OptItems";
inline constexpr const char16_t* kLockPhysicalKey = u"PCFLockData\\Physical";
inline constexpr const char16_t* kLockPrintingKey = u"PCFLockData\\Printing";
// The same three item sets under a process's own key.
inline constexpr const char16_t* kProcessPhysicalKey = u"MarlowDriverData\\Physical";
inline constexpr const char16_t* kProcessDevModeItemsKey = u"MarlowDriverData\\Printing\\DevModeItems";
inline constexpr const char16_t* kProcessOptItemsKey = u"MarlowDriverData\\Printing\\OptItems";

inline constexpr const char16_t* kLibraryFile = u"cvxcfg32.DLL";
// Help topic of a setting the administrator locked.
inline constexpr int kLockedHelpTopic = 15147;

// The 22 items kept in the private DEVMODE.
bool IsDevModeItem(const std::u16string& name);
// Item classes of the export.
bool IsWatermarkOrLayoutItem(const std::u16string& name);
bool IsMediaSourceItem(const std::u16string& name);

// Stores an item of section "Printing" or "Physical" (case ignored) under its
// key; TRUE when the printer data took it.
BOOL BStorePreConfigValue(LPCWSTR pszSection, LPCWSTR pszName, LPCWSTR pszValue, HANDLE hPrinter);
BOOL BStorePreConfigLock(LPCWSTR pszSection, LPCWSTR pszName, HANDLE hPrinter);

// The feature keyword of a printing item (the first alias whose feature the
// driver has, else the name) and its public item number (0: none). Answers
// TRUE when the number is not 0; 5 without a block.
int IResolvePreConfigFeature(OEMCUIPPARAM* p, const std::u16string& name, std::u16string* pFeature, int* piPublic);
// The public item number of a feature keyword.
int IPublicItemOf(const std::u16string& feature);
// The physical alias of a configuration name; TRUE when it has one.
BOOL BMapMailboxModes(const std::u16string& name, std::u16string* pFeature);

// Value translations. Forward: configuration value -> option keyword.
// *pOption must hold "DeviceVal" for the physical mapping to run.
BOOL BMapPhysicalValue(const std::u16string& feature, const std::u16string& value, std::u16string* pOption);
BOOL BMapPrintingValue(const std::u16string& item, const std::u16string& value, std::u16string* pOption);
// Backward: option keyword -> configuration value; FALSE without a table or row.
BOOL BExportPhysicalValue(const std::u16string& feature, const std::u16string& option, std::u16string* pValue);
BOOL BExportPrintingValue(const std::u16string& item, const std::u16string& option, std::u16string* pValue);
// The accessory table read backwards from row *piRow (0-based) on: the
// configuration value of the first row whose option keyword matches, and
// *piRow set behind it.
BOOL BFindAccessoryValue(const std::u16string& option, int* piRow, std::u16string* pValue);

// Writes an item into the private DEVMODE: 0 handled, -1 not an item of the
// DEVMODE (or a Collate value other than True/False). The sheet's items `p`
// (null: none) take the options that go with an item: an orientation turned
// by 180 degrees turns the pages by the option too.
int IWriteDevModeItem(PRIVATEDEVMODE* pdm, const std::u16string& name, const std::u16string& value,
                      OEMCUIPPARAM* p = nullptr);
// Reads an item back out of the private DEVMODE (and the public one for the
// orientation and collation, the page-order item for the page order).
// Empty when the item has no value to give.
std::u16string ExportDevModeValue(OEMCUIPPARAM* p, const std::u16string& name);
// The duplex flip for a pages-per-sheet choice, orientation and duplex mode.
int IComputeDuplexFlip(DWORD dwPagesPerSheet, int iOrientation, int iDuplex);

// Text helpers.
bool Same(const std::u16string& a, const std::u16string& b);
// A REG_SZ printer-data value; false when missing or of another type.
bool ReadPrinterText(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, std::u16string* pText);
bool WritePrinterText(HANDLE hPrinter, LPCWSTR pszKey, LPCWSTR pszValue, const std::u16string& text);
// The REG_SZ values of a printer-data key, in the store's order.
std::vector<std::pair<std::u16string, std::u16string>> EnumPrinterTexts(HANDLE hPrinter, LPCWSTR pszKey);

// Finding and loading the library.
struct PreConfigFiles {
  std::u16string library;  // full path, when found for import
  bool found = false;      // the library with a ".cfg" file
  bool exportOnly = false; // the library with an ".exp" file and no ".cfg"
  std::u16string exportFile;  // the last ".exp" entry
};
PreConfigFiles FindPreConfigFiles(HANDLE hPrinter, LPCWSTR pszLibrary);
BOOL BResolvePreConfigEntryPoints(CVPCFENTRYPOINTS* pTable, HMODULE hModule);
// The name the library is started with, derived from the printer name.
BOOL BBuildConfigFileList(LPCWSTR pszPrinter, std::u16string* pName);

// ---- applying (device/preconfigapply.cpp)
// Reads a stored printing item by name (printer data or a process's key).
using ItemReader = std::function<bool(LPCWSTR pszName, std::u16string* pValue)>;
// DEVMODE numbers of a source, a media type and a paper named by keyword.
BOOL BFindInputBinIndex(OEMCUIPPARAM* p, const std::u16string& value, SHORT* psBin);
BOOL BFindMediaTypeIndex(OEMCUIPPARAM* p, const std::u16string& value, SHORT* psType);
SHORT IFindPaperSizeIndex(OEMCUIPPARAM* p, const std::u16string& value);
// A public item (copies, source, form, media type, pages per sheet, page
// order) set from its value; the option layer's code.
int IApplyPreConfigItem(OEMCUIPPARAM* p, int iPublic, const std::u16string& value, const ItemReader& read);
// Items with a way of their own; 1 when the caller still selects the
// (possibly changed) feature and value, 0 when done, 5 without a block.
int IApplyMediaSourceValue(OEMCUIPPARAM* p, DWORD dwPDLType, std::u16string* pFeature, std::u16string* pValue);
// The memory size in megabytes to the memory option; 1 for other features.
int IApplyMemoryValue(OEMCUIPPARAM* p, DWORD dwPDLType, const std::u16string& feature, const std::u16string& value);
// The physical items selected on the printer's options; those the driver
// has no option or value for go to *pUnknown ("Name = Value") when given.
void VApplyPhysicalItems(OEMCUIPPARAM* p, DWORD dwPDLType,
                         const std::vector<std::pair<std::u16string, std::u16string>>& items,
                         std::vector<std::u16string>* pUnknown = nullptr);
// After the option items: booklet, target paper, orientation and duplex
// items, duplex flip.
void VFinishOptItems(OEMCUIPPARAM* p, bool fDuplexBeforeBooklet);
// A configured print quality through the helper document's
// "PCFInstallTime" macros (with the current media type) into the quality
// items; nothing without a loaded document.
void VApplyConfiguredQuality(CCVOemUI& plugin, OEMCUIPPARAM* p, const std::u16string& quality);

// Option-layer helpers.
std::vector<std::u16string> Keywords(OEMCUIPPARAM* p, LPCWSTR pszFeature, DWORD dwMode);
std::vector<std::u16string> DisplayNames(OEMCUIPPARAM* p, LPCWSTR pszFeature);
std::u16string CurrentOption(OEMCUIPPARAM* p, const std::u16string& feature);
std::u16string FirstToken(const std::u16string& keyword);
// The feature keyword behind a public item of the core; empty without one.
std::u16string PublicItemFeature(OEMCUIPPARAM* p, int iPublic);
std::u16string DecimalText(long n);
long DecimalValue(const std::u16string& text);

}  // namespace cvxpcf
