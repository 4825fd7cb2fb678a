// The device auto-configuration: asks the printer itself (through the
// device-communication component) for its accessories, media and rolls and
// keeps the answers in the per-user store CVBIDIInfo, with placeholders
// for what the device did not answer (" " for texts, 6400 for numbers).
#pragma once

#include <string>
#include <vector>

#include "oemui/ui/core/uicontext.h"
#include "platform/device/devicecomm.h"
#include "platform/windows.h"

// The per-user sub key of the answers.
inline constexpr WCHAR CV_BIDI_INFO_KEY[] = u"CVBIDIInfo";
// Placeholders of an unanswered slot.
inline constexpr WCHAR CV_BIDI_TEXT_PLACEHOLDER[] = u" ";
inline constexpr DWORD CV_BIDI_NUMBER_PLACEHOLDER = 6400;
// The memory object and its form without the instance suffix (asked again
// when a device refuses the first).
inline constexpr WCHAR CV_BIDI_MEMORY_OID[] = u"1.3.6.1.2.1.25.2.2.0";
inline constexpr WCHAR CV_BIDI_MEMORY_RETRY_OID[] = u"1.3.6.1.2.1.25.2.2";
// Identifiers per device request.
inline constexpr int CV_BIDI_BATCH = 20;
// The component's groups as an update registers them: the probe, the
// session with its request, the component test object.
inline constexpr DWORD CV_BIDI_GROUP_PROBE = 1;
inline constexpr DWORD CV_BIDI_GROUP_SESSION = 2;
inline constexpr DWORD CV_BIDI_GROUP_COMPONENT = 4;

// One (value name, identifier) pair of a query, in a singly linked list.
struct CVQUERYNODE {
  LPWSTR pszName;  // LocalAlloc'd
  LPWSTR pszOid;   // LocalAlloc'd
  CVQUERYNODE* pNext;
};

// A row of the built-in device-value table: the identifier's components
// (after the printer's private subtree when fPrivate), its value name.
struct CVDEVICEVALUE {
  BYTE abOid[20];
  LPCWSTR pszName;
  BYTE cOid;
  BOOL fPrivate;
};

// An installable tray as the mapping features describe it: a tray of the
// size list (name, capacity, kind) or of the name list (name, model token).
struct CVINSTALLTRAY {
  WCHAR szName[256];
  WCHAR szKind[256];
  WCHAR szModel[256];
  int iCapacity;
  int iKind;       // 1..12 the input whose capacity is compared; 0, -1 never installed
  int fInstalled;
};

// TRUE when every byte is printable (0x20..0x7E) or is a zero in the last
// position.
BOOL BIsPrintableText(const BYTE* pb, DWORD cb);

class CCVBidiAutoConfig : public CCVUIContext {
 public:
  CCVBidiAutoConfig();
  explicit CCVBidiAutoConfig(CCVXmlRules* pRules);
  ~CCVBidiAutoConfig() override;

  BOOL BSetRulesObject(CCVXmlRules* pRules);
  BOOL BSetPrinterHandle(HANDLE hPrinter);

  // ---- the update
  // Registers the components for its own time unless fSkipRegistration,
  // probes the device, prepares the slots, asks and records the outcome
  // (m_dwStatus and ACXStatus: 0 no component installer, 1 not configured,
  // 2 no model name, 3 configured). TRUE only when fresh answers were stored
  // and DevSetUpdate = 1 was written.
  BOOL BUpdateFromDevice(BOOL fSkipRegistration);
  // 0 no printer information or no probe object, 1 no answer, 2 answers.
  int IProbeDevice();
  static BOOL BWriteACXStatus(DWORD dwStatus, HANDLE hPrinter);
  // Applies the stored answers to the installable options, media and bin
  // names when DevSetUpdate reads 1, then resets it to 0. Needs the
  // parameter block with its driver items: without them the answers stay
  // pending for the next sheet.
  void VApplyDeviceValues();
  void VFreeAnswerSlots();

  // The update a user asks for in the printer properties by choosing
  // "INSTALLED" for AutoConfiguration: asks the device (registering the
  // components for the time of the update), applies the answers to the
  // sheet's items, refreshes the storage items of the persistent context
  // and stamps NotifyDate when the media or bin names changed. When the
  // device cannot be asked, the printer's status string serves where the
  // printer offers that, else the user is told. TRUE when options were
  // applied.
  static BOOL BRunFromPrinterProperties(OEMCUIPPARAM* pCopy, CCVXmlRules* pRules, CCVUIContext* pPersistent);

  // ---- the installation bracket: COM for the thread (multithreaded) and
  // the printer m_szPrinterName opened here into m_hPrinter.
  BOOL BOpenPrinterForBidi();
  void VCloseBidi();
  // The box telling that the printer could not be reached; FALSE (no box)
  // without the string module.
  BOOL BShowCommunicationError();
  // A device session can be opened and the device answers.
  BOOL BTestDeviceConnection();

  // ---- registration of the components (paths of 256 characters)
  BOOL BIsDriverDependentFile(LPCWSTR pszFile);
  BOOL BFindDriverDependentFile(LPWSTR pszPath, LPCWSTR pszFile);
  BOOL BIsInstallerDependentFile();
  BOOL BLocateComponent(LPCWSTR pszFile, LPWSTR pszPath);
  BOOL BRegisterComponentDll(LPCWSTR pszPath);
  BOOL BUnregisterComponentDll(LPCWSTR pszPath);
  BOOL BRegisterComponentExe(LPWSTR pszPath);
  BOOL BUnregisterComponentExe(LPWSTR pszPath);
  // *pdwFlags: the groups this call registered (also on failure: the
  // caller removes them).
  BOOL BRegisterComponents(DWORD* pdwFlags);
  BOOL BUnregisterComponents(DWORD dwFlags);
  void VUnregisterComponents(DWORD dwFlags);
  BOOL BTestComponentsRegistered();

  // ---- the answer store
  // Stores one device answer (value type byte of the component) under
  // CVBIDIInfo of the printer's user store.
  static BOOL BStoreDeviceValue(LPCWSTR pszName, HANDLE hPrinter, const BYTE* pbData, DWORD cbData, BYTE bType);
  // Writes a placeholder (or any value) into the store.
  BOOL BWriteAnswer(LPCWSTR pszName, DWORD dwType, const void* pv, DWORD cb);
  BOOL BWriteTextPlaceholder(LPCWSTR pszName);
  BOOL BWriteNumber(LPCWSTR pszName, DWORD dw);
  // The stored value (LocalAlloc'd, freed by the caller), as the per-user
  // reader gives it.
  BOOL BReadAnswer(LPCWSTR pszName, BYTE** ppb, DWORD* pcb);
  // A text slot that holds something other than the placeholder " ".
  BOOL BHasAnsweredText(LPCWSTR pszName);
  // Every slot of the built-in table written with its placeholder, in the
  // order the update asks for them, the option counts of the paper-handling
  // devices asked on the way (table mode); FALSE when the store cannot be
  // written at all.
  BOOL BPrepareAnswerSlots();

  // ---- installable options from the answers (printer properties)
  // A stored number other than the placeholders (6400, or the text " ",
  // whose first four bytes read 32).
  BOOL BReadAnsweredNumber(LPCWSTR pszName, DWORD* pdw);
  void VApplyMemorySize();
  void VApplyDuplexUnit();
  void VApplyHardDisk();
  // Selects option 1 (installed) or 0 when the feature's state differs.
  void VSetOptionInstalled(LPCWSTR pszFeature, BOOL fInstalled);
  // The memory option of the size: the largest option not above it.
  void VSetInstalledMemory(DWORD dwKilobytes);
  // The steps of the apply (mode 1 applies; others do nothing here).
  void VApplyPaperHandlingDevices(int iMode);
  void VApplyPaperHandlingOptions(int iMode);
  void VApplyInputModels(int iMode);
  void VApplyInputCapacities(int iMode);
  void VApplyAccessoryOutputBins(const LPCWSTR apszModels[6]);
  BOOL BMatchAccessoryBin(const LPCWSTR apszModels[6], LPCWSTR pszKeyword);
  void VApplyMailboxModes(int iKind);
  // The option models of all paper-handling devices at once.
  void VApplyFinisherOptions(const std::vector<std::u16string>& optionModels);
  BOOL BMatchFinisherOption(const std::vector<std::u16string>& optionModels, LPCWSTR pszKeyword);
  int IBuildTrayRecords();
  BOOL BFindTrayRecord(LPCWSTR pszName, int cRecords, int* piIndex);
  void VApplyInstallableTrays();
  void VApplyJobRetention();
  void VSelectUnconstrainedOptions(OPTITEM* pItem);
  // A text slot (0-26) given a fresh text of 256 characters with the stored
  // answer copied into it; TRUE when something was copied.
  BOOL BCopyAnswerToSlot(LPCWSTR pszName, int iSlot);

  // ---- names the device reports (count of names stored)
  int BApplyMediaNames();
  int BApplyOutputBinNames();
  // NotifyDate stamped when the multi-string lists differ (letter case
  // aside); sizes in bytes.
  void VStampNotifyDateIfChanged(LPCWSTR pszOld, LPCWSTR pszNew, DWORD cbOld, DWORD cbNew);
  void VStampNotifyDateIfBinsChanged(LPCWSTR pszOld, LPCWSTR pszNew, DWORD cbOld, DWORD cbNew);

  // ---- rolls: which are installed (InstalledRolls) and what is loaded on
  // them. Numbered rolls (Roll1.., values "Roll%dName"...) or rolls named by
  // the parts of the InstalledRolls options ("Sheet_Roll": Sheet, Roll).
  void VApplyNumberedRollMedia();
  void VApplyNamedRollMedia();
  // What the rolls hold, for a printer whose InstalledRolls options name
  // its media slots ("Sheet_Roll": the named form) and for one that counts
  // its rolls ("2Rolls": the numbered form, the sheet printer's default).
  void VApplyLoadedRollMedia();
  void VApplyLoadedSheetMedia();
  // The first when the current InstalledRolls option holds "_", else the
  // second (also when the option cannot be read).
  void VApplyRollMedia();
  void VSelectRollCount();
  void VSelectRollSet();
  BOOL BApplyNumberedRolls();
  BOOL BApplyNamedRolls();
  BOOL BIsRollInstalled(int iRoll);
  BOOL BReadRollNumber(LPCWSTR pszName, DWORD* pdw);
  // A string of the string module (loaded for the printer when needed),
  // else the fallback; *pfLoaded tells whether the module is there.
  std::u16string SRollText(UINT uId, LPCWSTR pszFallback, BOOL* pfLoaded);
  // Per user, and as printer data when fPrinterData.
  void VStoreRollValue(LPCWSTR pszName, const std::u16string& text, BOOL fPrinterData);
  void VApplyLoadedRoll(int iTray, const void* pvTarget, std::u16string* pPreviousName);

  // Hides the five mapping features of the installable trays and devices.
  void VHideInstallableTrayItems();
  // Selects an option by index with its constraint mark cleared for the
  // time of the selection; 0 or a CV_OPT_* code.
  static int ISelectOptionKeepMark(OEMCUIPPARAM* p, LPCWSTR pszFeature, int iIndex, DWORD dwMode);

  // ---- the query
  BOOL BBuildQueryList(CVQUERYNODE** ppHead);
  BOOL BQueryDeviceList(CVQUERYNODE* pHead);
  BOOL BQueryDeviceTable();
  BOOL BQueryPaperHandlingOptionCounts();
  static void VFreeQueryList(CVQUERYNODE* pHead);
  // The built-in table (115 rows) and a row's identifier text.
  static const CVDEVICEVALUE* PGetDeviceValueTable(int* pcRows);
  static void VBuildOidText(const CVDEVICEVALUE* pRow, LPWSTR pszOid, size_t cchOid);

  // ---- data
  HANDLE m_hPrinter = nullptr;
  WCHAR m_szPrinterName[256] = {};
  void* m_pDriverUI = nullptr;
  int m_cTrayRecords = 0;
  DWORD m_dwStatus = 0;
  void** m_ppTrayRecords = nullptr;
  ULONG_PTR m_AnswerSlots[42] = {};

 private:
  BOOL m_fComInitialized = FALSE;  // the bracket's own CoInitializeEx
  HANDLE m_hOwnPrinter = nullptr;  // the handle the bracket opened
  struct Session;
  // Session set-up of the three queries; FALSE (nothing left open) when a
  // step fails.
  BOOL BOpenSession(Session* s);
  void VCloseSession(Session* s);
  // Asks up to 20 consecutive nodes from pNode in one request; *ppNext the
  // first node not asked. Arms *pfMemoryRetry for an unanswered memory
  // object; in list mode an unanswered duplex path gets the number
  // placeholder back.
  void VReadBatch(Session* s, CVQUERYNODE* pNode, CVQUERYNODE** ppNext, BOOL* pfMemoryRetry, BOOL fListMode);
  void VRunMemoryRetry(Session* s);
  static CVQUERYNODE* PNewNode(LPCWSTR pszName, LPCWSTR pszOid);
};
