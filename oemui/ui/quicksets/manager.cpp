// The quick-set manager: its list, the set-up at every document-property
// opening, the pool rebuild at installation time, the baseline set and the
// PostScript mirror item after an apply.
#include <cstring>

#include "common/optionaccess.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "oemui/ui/xml/xmlrules.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

// The pair list goes first because its head pointer lives inside the record that LocalFree
// releases. The record has to come from LocalAlloc, and its neighbours' links are not repaired
// here, so the caller unlinks it or drops the whole list.
void FreeSetRecord(CCVQuickSet* pSet) {
  if (pSet == nullptr) return;
  CCVQuickSetManager::VFreePairList(&pSet->pPairs);
  LocalFree(pSet);
}

PRIVATEDEVMODE* WorkingDevmode(OEMCUIPPARAM* p) {
  return p != nullptr ? static_cast<PRIVATEDEVMODE*>(p->pOEMDM) : nullptr;
}

}  // namespace

// A name counts once it holds one character other than a space: "" and "   " are refused, " a" is
// accepted. Only the plain space is treated as blank, so a tab counts as text.
BOOL BIsValidPresetName(LPCWSTR pszText) {
  if (pszText == nullptr) return FALSE;
  for (const WCHAR* p = pszText; *p != 0; ++p)
    if (*p != u' ') return TRUE;
  return FALSE;
}

// The cartridge detection asks the printer's device through the device part.
CCVQuickSetManager::CCVQuickSetManager() { m_pDevice = PGetDeviceAccess(); }

ICVQuickSets* PCreateQuickSets() { return new CCVQuickSetManager(); }

// Both values are kept as given, not copied, so the sheet's parameter block has to stay valid for
// as long as the manager's methods work on it.
void CCVQuickSetManager::VAttachSheet(OEMCUIPPARAM* pParam, HMODULE hStringModule) {
  m_pOEMUIParam = pParam;
  m_hStringModule = hStringModule;
}

// The state is taken as a snapshot: later changes to the caller's structure do not reach m_UIState
// until this is called again.
void CCVQuickSetManager::VTakeUIState(const PRIVATEDEVMODE& state, BOOL fLargeFormat) {
  std::memcpy(&m_UIState, &state, sizeof(PRIVATEDEVMODE));
  m_fLargeFormat = fLargeFormat;
}

BOOL CCVQuickSetManager::BSetDocUISetting(LPCWSTR pszFeature, LPCWSTR pszValue, int iIndex) {
  return m_DocUISettings.BSetPersistentValue(pszFeature, pszValue, iIndex);
}

// TRUE says that a reserved set was found, not that it holds the feature. Without a matching pair
// pszOption is left untouched, so the caller should fill it beforehand. The buffer needs room for
// 256 characters.
BOOL CCVQuickSetManager::BGetFactorySetOption(LPCWSTR pszFeature, LPWSTR pszOption) {
  CCVQuickSet* pSet = PFindFirstReservedSet();
  if (pSet == nullptr) return FALSE;
  WCHAR sz[256] = {};
  if (PFindPair(pSet->pPairs, pszFeature, sz) != nullptr) lstrcpynW(pszOption, sz, 256);
  return TRUE;
}

CCVQuickSetManager::~CCVQuickSetManager() {
  VFreeAllQuickSets();
  VFreeTempQuickSets();
  // The baseline is a member outside both lists, so freeing the lists does not reach its pairs.
  VFreePairList(&m_BaselineSet.pPairs);
  // Only a handle this object owns is closed; a borrowed one is merely forgotten.
  if (m_bOwnsWritePrinter && m_hWritePrinter != nullptr) ClosePrinter(m_hWritePrinter);
  m_hWritePrinter = nullptr;
}

// ---- the list

CCVQuickSet* CCVQuickSetManager::PAllocQuickSet() {
  // LPTR zeroes the record, so its links, pair list, name and flags start out empty. The set is
  // already in the list when it is returned and belongs to that list; null means the allocation
  // failed and nothing was added.
  auto* p = static_cast<CCVQuickSet*>(LocalAlloc(LPTR, sizeof(CCVQuickSet)));
  if (p != nullptr) VAppendQuickSet(p);
  return p;
}

namespace {
// Frees every record of a list and leaves it empty.
void FreeSetList(CCVQuickSet** ppFirst, CCVQuickSet** ppLast) {
  CCVQuickSet* p = *ppFirst;
  while (p != nullptr) {
    // The successor is read before the record is freed, since the link is stored in the record.
    CCVQuickSet* pNext = p->pNext;
    FreeSetRecord(p);
    p = pNext;
  }
  *ppFirst = *ppLast = nullptr;
}

// Appends a set to the end of a doubly linked list given by its ends.
void AppendToList(CCVQuickSet* pSet, CCVQuickSet** ppFirst, CCVQuickSet** ppLast) {
  // Both links of the set are overwritten, so it must not still be a member of another list. On an
  // empty list *ppLast is null and the set becomes both first and last.
  if (pSet == nullptr) return;
  pSet->pNext = nullptr;
  pSet->pPrev = *ppLast;
  if (*ppLast != nullptr)
    (*ppLast)->pNext = pSet;
  else
    *ppFirst = pSet;
  *ppLast = pSet;
}
}  // namespace

void CCVQuickSetManager::VAppendQuickSet(CCVQuickSet* pSet) { AppendToList(pSet, &m_pFirstSet, &m_pLastSet); }

CCVQuickSet* CCVQuickSetManager::PAllocTempQuickSet() {
  auto* p = static_cast<CCVQuickSet*>(LocalAlloc(LPTR, sizeof(CCVQuickSet)));
  if (p != nullptr) VAppendTempQuickSet(p);
  return p;
}

void CCVQuickSetManager::VAppendTempQuickSet(CCVQuickSet* pSet) {
  AppendToList(pSet, &m_pFirstTempSet, &m_pLastTempSet);
}

void CCVQuickSetManager::VFreeAllQuickSets() {
  FreeSetList(&m_pFirstSet, &m_pLastSet);
  // The factory pointer refers to a record of the list just freed and would otherwise dangle.
  m_pFactorySet = nullptr;
}

void CCVQuickSetManager::VFreeTempQuickSets() { FreeSetList(&m_pFirstTempSet, &m_pLastTempSet); }

void CCVQuickSetManager::VFreeQuickSet(CCVQuickSet* pSet) {
  if (pSet == nullptr) return;
  // Each end pointer moves only if it names this set. Removing B from A, B, C links A to C and
  // leaves both ends alone; removing a sole member sets both ends to null.
  if (pSet->pPrev != nullptr)
    pSet->pPrev->pNext = pSet->pNext;
  else if (m_pFirstSet == pSet)
    m_pFirstSet = pSet->pNext;
  if (pSet->pNext != nullptr)
    pSet->pNext->pPrev = pSet->pPrev;
  else if (m_pLastSet == pSet)
    m_pLastSet = pSet->pPrev;
  if (m_pFactorySet == pSet) m_pFactorySet = nullptr;
  FreeSetRecord(pSet);
}

// The comparison is case-sensitive and the first match wins, so of two sets with the same name the
// later one is never returned.
CCVQuickSet* CCVQuickSetManager::PFindQuickSet(LPCWSTR pszName) {
  if (pszName == nullptr) return nullptr;
  for (CCVQuickSet* p = m_pFirstSet; p != nullptr; p = p->pNext)
    if (lstrcmpW(p->szName, pszName) == 0) return p;
  return nullptr;
}

// ---- texts

void CCVQuickSetManager::VLoadText(UINT uId, LPCWSTR pszFallback, LPWSTR pszOut, int cch) {
  // The fallback is used when there is no string module or the resource yields no text. Either way
  // the result is cut to cch - 1 characters and terminated.
  WCHAR sz[512] = {};
  if (m_hStringModule != nullptr && CCVCommon::ILoadStringFromModule(m_hStringModule, uId, sz, 512) > 0)
    lstrcpynW(pszOut, sz, cch);
  else
    lstrcpynW(pszOut, pszFallback, cch);
}

int CCVQuickSetManager::IShowMessage(HWND hwndOwner, UINT uId, LPCWSTR pszFallback, UINT uStyle) {
  WCHAR sz[512] = {};
  VLoadText(uId, pszFallback, sz, 512);
  return MessageBoxW(hwndOwner, sz, m_szMsgTitle, uStyle);
}

// ---- set-up

BOOL CCVQuickSetManager::BInitialize(CCVXmlRules* pRules, PRIVATEDEVMODE* pState) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  PRIVATEDEVMODE* pdm = WorkingDevmode(p);
  if (pdm == nullptr) return FALSE;
  // A second set-up on the same object starts from an empty list and a
  // fresh write handle.
  VFreeAllQuickSets();
  // The old handle is closed before BOpenPrinterForWrite stores a new one, which would otherwise
  // overwrite the last reference to it.
  if (m_bOwnsWritePrinter && m_hWritePrinter != nullptr) ClosePrinter(m_hWritePrinter);
  m_hWritePrinter = nullptr;
  m_bOwnsWritePrinter = FALSE;
  m_bPerUserStore =
      CCVCommon::BOpenPrinterForWrite(p->hPrinter, p->pPrinterName, p->pPublicDM, &m_hWritePrinter, &m_bOwnsWritePrinter);
  // The factory name is loaded ahead of the branch below because the later steps compare and store
  // names against it.
  VLoadText(CV_IDS_QS_FACTORY, u"Factory Defaults", m_szFactoryName, CV_QS_NAME_CCH);

  DWORD dwInstall = 0, dwType = 0, cbNeeded = 0;
  WCHAR szInstall[] = u"InstallationComplete";
  if (p->hPrinter != nullptr &&
      GetPrinterDataW(p->hPrinter, szInstall, &dwType, reinterpret_cast<BYTE*>(&dwInstall), 4, &cbNeeded) ==
          ERROR_SUCCESS &&
      dwInstall == 1) {
    // This path ends with an empty list, as the rebuild frees the sets after writing them. The
    // current name, the prompt and the baseline are not prepared here.
    VRebuildPool(pRules);
    return TRUE;
  }

  BLoadPool();
  m_nSetCount = 0;
  for (CCVQuickSet* pSet = m_pFirstSet; pSet != nullptr; pSet = pSet->pNext) {
    ++m_nSetCount;
    // Hiding comes before the current set is looked up, because its QSF_HIDDEN flag decides below
    // whether its name may be shown. Reserved sets are exempt.
    if (!BIsReservedName(pSet->szName)) VHideIfNotApplicable(pSet);
  }
  BReadMaxIndexCount();
  VLoadText(CV_IDS_QS_PROMPT, u"Type new Quick Set name here", m_szPrompt, CV_QS_NAME_CCH);
  VLoadText(CV_IDS_QS_CAPTION, u"Printing Shortcuts", m_szMsgTitle, 256);

  if (pdm->szQuickSetName[0] == 0) lstrcpynW(pdm->szQuickSetName, m_szFactoryName, CV_QS_NAME_CCH);
  lstrcpynW(m_szCurrentName, pdm->szQuickSetName, CV_QS_NAME_CCH);
  // Any reserved name is replaced by the factory name from the string module, in the DEVMODE as
  // well, so that the lookup below uses the text in the current language.
  if (BIsReservedName(m_szCurrentName)) {
    lstrcpynW(m_szCurrentName, m_szFactoryName, CV_QS_NAME_CCH);
    lstrcpynW(pdm->szQuickSetName, m_szCurrentName, CV_QS_NAME_CCH);
  }
  CCVQuickSet* pCurrent = PFindQuickSet(m_szCurrentName);
  if (pCurrent == nullptr) {
    lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
  } else {
    if (pCurrent->dwFlags & QSF_HIDDEN) lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
    // Job storage is compared only when the state reports job retention. A difference shows the
    // prompt instead of the set's name, but the name in the DEVMODE stays.
    if (pState != nullptr && pState->dwHasJobRetention != 0 && BJobStorageDiffers(pState, pCurrent))
      lstrcpynW(m_szCurrentName, m_szPrompt, CV_QS_NAME_CCH);
  }
  // The selection flag is derived from the text: showing the prompt is what "no set selected"
  // means, so name and flag have to change together.
  m_bSetSelected = lstrcmpW(m_szCurrentName, m_szPrompt) != 0;

  // With no shortcut name the stored factory set is the baseline; with one, the settings in force
  // now are captured instead.
  if (pdm->dwShowShortcutsPage != 0) {
    if (pdm->szShortcutName[0] == 0)
      VLoadBaselineFromFactorySet();
    else
      VCaptureBaseline(pState);
  }
  // The three steps depend on each other in this order, and a failure ends the chain without
  // failing the set-up.
  if (pRules != nullptr && m_DocUISettings.BLoad(pRules->PDocument()) && m_DocUISettings.BResolveDisplayNames(this))
    m_DocUISettings.BReadCurrentValues(this);
  return TRUE;
}

void CCVQuickSetManager::VRebuildPool(CCVXmlRules* pRules) {
  OEMCUIPPARAM* p = m_pOEMUIParam;
  if (p == nullptr) return;
  // Detection may change the selected cartridge option, so it runs before any set is created.
  VDetectInstalledCartridges();
  if (!BXmlHasFactoryDefaults(pRules)) m_nSetCount = VCreateDefaultSets(pRules);
  m_nSetCount += VCreatePredefinedSets(pRules);
  VFreeTempQuickSets();
  // The stored pool is deleted before the new sets are written, so that no entry of an earlier
  // pool remains beside them.
  if (p->hPrinter != nullptr) DeletePrinterKeyW(p->hPrinter, CV_QS_POOL_KEY);
  if (m_pFirstSet == nullptr) return;
  for (CCVQuickSet* pSet = m_pFirstSet; pSet != nullptr; pSet = pSet->pNext) {
    BWriteQuickSet(pSet, FALSE);
    // The counter of the store in use grows by one per set, so four sets raise it by 4.
    // VWriteMaxIndexCount has to follow the loop to see the final value.
    if (m_bPerUserStore)
      ++m_nNextIndexUser;
    else
      ++m_nNextIndexPrinter;
  }
  VWriteMaxIndexCount();
  VWritePredefinedCount();
  VFreeAllQuickSets();
}

// ---- the baseline

void CCVQuickSetManager::VLoadBaselineFromFactorySet() {
  // The pairs are freed before the reset, which would overwrite the only pointer to them. If the
  // factory set is missing, the baseline stays empty.
  VFreePairList(&m_BaselineSet.pPairs);
  m_BaselineSet = CCVQuickSet{};
  CCVQuickSet* pFactory = PFindQuickSet(m_szFactoryName);
  if (pFactory == nullptr) return;
  m_BaselineSet.dwFlags = pFactory->dwFlags;
  m_BaselineSet.nPoolIndex = pFactory->nPoolIndex;
  m_BaselineSet.dwSize = pFactory->dwSize;
  m_BaselineSet.dwVersion = pFactory->dwVersion;
  m_BaselineSet.dwNameChars = pFactory->dwNameChars;
  lstrcpynW(m_BaselineSet.szName, pFactory->szName, CV_QS_NAME_CCH);
  m_BaselineSet.dwSettingsSize = pFactory->dwSettingsSize;
  m_BaselineSet.dwPairCount = pFactory->dwPairCount;
  m_BaselineSet.Settings = pFactory->Settings;
  // The pairs are appended to a list of the baseline's own instead of sharing pPairs, because the
  // two lists are freed separately. The links to neighbouring sets are not taken over either.
  if (pFactory->dwPairCount > 0)
    for (CVQUICKSETPAIR* q = pFactory->pPairs; q != nullptr; q = q->pNext)
      VAppendPair(&m_BaselineSet.pPairs, q->pszFeature, q->pszOption);
}

void CCVQuickSetManager::VCaptureBaseline(PRIVATEDEVMODE* pState) {
  if (m_pOEMUIParam == nullptr) return;
  VFreePairList(&m_BaselineSet.pPairs);
  m_BaselineSet = CCVQuickSet{};
  CCVQuickSet* pFactory = PFindQuickSet(m_szFactoryName);
  if (pFactory == nullptr || pState == nullptr) return;
  m_BaselineSet.dwFlags = pFactory->dwFlags;
  m_BaselineSet.nPoolIndex = pFactory->nPoolIndex;
  m_BaselineSet.dwSize = pFactory->dwSize;
  m_BaselineSet.dwVersion = pFactory->dwVersion;
  m_BaselineSet.dwNameChars = pFactory->dwNameChars;
  lstrcpynW(m_BaselineSet.szName, pFactory->szName, CV_QS_NAME_CCH);
  m_BaselineSet.dwSettingsSize = pFactory->dwSettingsSize;
  // The header above comes from the factory set, but the fields come from pState and the pairs
  // from the current options, so the baseline carries the factory name with the present settings.
  VCopyDevmodeFields(pState, &m_BaselineSet.Settings, 0);
  m_BaselineSet.dwPairCount = DWCaptureCurrentPairs(&m_BaselineSet.pPairs, FALSE);
}

// ---- mirror

void CCVQuickSetManager::VSyncPostScriptMirror(CCVOemUI* pPlugin) {
  PRIVATEDEVMODE* pdm = WorkingDevmode(m_pOEMUIParam);
  if (pdm == nullptr || pPlugin == nullptr || pdm->dwPDLType != CV_PDL_PS) return;
  CCVUIContext& ui = pPlugin->m_UIContext;
  if (ui.BHasMirrorPrintItem()) return;
  const int iPosition = ui.IGetMirrorItemPosition(&pPlugin->m_SheetInfo);
  // The item's options run opposite to the flag: dwMirror 0 selects option 1, and a nonzero value
  // selects option 0.
  CCVCommon::ISelectItemOptionByDMPubID(m_pOEMUIParam, DMPUB_NONE, iPosition, ui.m_UIState.dwMirror != 0 ? 0 : 1);
}
