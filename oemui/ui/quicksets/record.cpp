// The stored form of a quick set, its pair list, the copies between a
// private DEVMODE and a settings block, and the reserved names.
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/quicksets/quicksetmanager.h"
#include "platform/cpsui/compstui.h"
#include "platform/unidrv/printoemui.h"
#include "platform/windows.h"

namespace {

// The plug-in's own orientation item.
constexpr BYTE kOrientationItemId = 103;

// Copies at most cchMax characters and stops reading there, so a longer text is cut. The zero fill
// of LPTR supplies the terminator. A null source gives an allocated empty string, so a null result
// means that the allocation failed. The caller releases the copy with LocalFree.
LPWSTR PszDupN(LPCWSTR psz, size_t cchMax) {
  size_t cch = 0;
  if (psz != nullptr)
    while (cch < cchMax && psz[cch] != 0) ++cch;
  auto* p = static_cast<LPWSTR>(LocalAlloc(LPTR, (cch + 1) * sizeof(WCHAR)));
  if (p != nullptr && cch > 0) std::memcpy(p, psz, cch * sizeof(WCHAR));
  return p;
}

// Reads a stored value front to back and refuses to go past its end.
class ValueReader {
 public:
  // Keeps the pointer without taking ownership, so the buffer has to outlive the reader. A read
  // that is refused leaves pos_ where it was.
  ValueReader(const BYTE* pb, DWORD cb) : pb_(pb), cb_(cb) {}
  bool Dword(DWORD* pdw) {
    if (cb_ - pos_ < 4 || pos_ > cb_) return false;
    // Copied bytewise because the fields are not aligned: after a name of 5 characters the next
    // DWORD starts at offset 12 + 10 = 22.
    std::memcpy(pdw, pb_ + pos_, 4);
    pos_ += 4;
    return true;
  }
  bool Bytes(void* pOut, DWORD cb) {
    // Compares with the bytes left instead of testing pos_ + cb, which could wrap around for a
    // huge stored length.
    if (pos_ > cb_ || cb_ - pos_ < cb) return false;
    // A null pOut skips cb bytes, with the same bounds check as a real read.
    if (pOut != nullptr) std::memcpy(pOut, pb_ + pos_, cb);
    pos_ += cb;
    return true;
  }
  bool Byte(BYTE* pb) { return Bytes(pb, 1); }
  // UTF-16LE units up to the 16-bit terminator, then the pad byte; the text
  // keeps at most cchMax characters.
  bool Text(std::u16string* pOut, size_t cchMax) {
    pOut->clear();
    for (;;) {
      BYTE ab[2];
      if (!Bytes(ab, 2)) return false;
      WCHAR ch = WCHAR(ab[0] | ab[1] << 8);
      if (ch == 0) break;
      // Characters beyond cchMax are still consumed, so the position ends up behind the terminator
      // and the next field is read from the right place.
      if (pOut->size() < cchMax) pOut->push_back(ch);
    }
    // The pad byte has to be present, but its value is not looked at. "A4" therefore takes 4 + 2 +
    // 1 = 7 bytes.
    return Bytes(nullptr, 1);
  }

 private:
  const BYTE* pb_;
  DWORD cb_;
  DWORD pos_ = 0;
};

// cch counts the terminator, so at most cch - 1 characters arrive and the destination ends in a
// zero.
void CopyText(LPWSTR pszDest, LPCWSTR pszSrc, int cch) { lstrcpynW(pszDest, pszSrc, cch); }

}  // namespace

// ---- pairs

void CCVQuickSetManager::VAppendPair(CVQUICKSETPAIR** ppHead, LPCWSTR pszFeature, LPCWSTR pszOption) {
  // Appends copies of both texts at the tail and leaves the list unchanged when memory runs out.
  // Duplicates are not looked for; since PFindPair stops at its first hit, the older of two equal
  // features wins.
  if (ppHead == nullptr || pszFeature == nullptr) return;
  auto* pNode = static_cast<CVQUICKSETPAIR*>(LocalAlloc(LPTR, sizeof(CVQUICKSETPAIR)));
  if (pNode == nullptr) return;
  pNode->pszFeature = PszDupN(pszFeature, CV_QS_PAIR_CCH - 1);
  // One less than CV_QS_PAIR_CCH leaves room for the terminator, so a reader with a buffer of
  // CV_QS_PAIR_CCH characters gets the whole text. A null option is stored as an empty string,
  // which keeps both pointers of a linked node non-null.
  pNode->pszOption = PszDupN(pszOption != nullptr ? pszOption : u"", CV_QS_PAIR_CCH - 1);
  if (pNode->pszFeature == nullptr || pNode->pszOption == nullptr) {
    if (pNode->pszFeature != nullptr) LocalFree(pNode->pszFeature);
    if (pNode->pszOption != nullptr) LocalFree(pNode->pszOption);
    LocalFree(pNode);
    return;
  }
  // Walks the address of each link rather than the nodes, so an empty list needs no case of its
  // own. The walk to the end keeps the pairs in the order they were added, which is also the order
  // they are stored in.
  CVQUICKSETPAIR** ppTail = ppHead;
  while (*ppTail != nullptr) ppTail = &(*ppTail)->pNext;
  *ppTail = pNode;
}

void CCVQuickSetManager::VFreePairList(CVQUICKSETPAIR** ppHead) {
  if (ppHead == nullptr) return;
  CVQUICKSETPAIR* p = *ppHead;
  while (p != nullptr) {
    // The link has to be read before its node is freed.
    CVQUICKSETPAIR* pNext = p->pNext;
    if (p->pszFeature != nullptr) LocalFree(p->pszFeature);
    if (p->pszOption != nullptr) LocalFree(p->pszOption);
    LocalFree(p);
    p = pNext;
  }
  *ppHead = nullptr;
}

// Ignores case and returns the first match, which still belongs to the list. A pszOption buffer
// must hold CV_QS_PAIR_CCH characters; it stays untouched when nothing matches.
CVQUICKSETPAIR* CCVQuickSetManager::PFindPair(CVQUICKSETPAIR* pHead, LPCWSTR pszFeature, LPWSTR pszOption) {
  if (pszFeature == nullptr) return nullptr;
  for (CVQUICKSETPAIR* p = pHead; p != nullptr; p = p->pNext) {
    if (lstrcmpiW(p->pszFeature, pszFeature) == 0) {
      if (pszOption != nullptr) CopyText(pszOption, p->pszOption, CV_QS_PAIR_CCH);
      return p;
    }
  }
  return nullptr;
}

// Changes an existing pair and adds none when the feature is missing.
void CCVQuickSetManager::VSetPairOption(CVQUICKSETPAIR* pHead, LPCWSTR pszFeature, LPCWSTR pszOption) {
  CVQUICKSETPAIR* p = PFindPair(pHead, pszFeature, nullptr);
  if (p == nullptr) return;
  // The copy is made before the old text is freed. A failed allocation thus keeps the old option,
  // and pszOption may even point at the pair's own text.
  LPWSTR pszNew = PszDupN(pszOption != nullptr ? pszOption : u"", CV_QS_PAIR_CCH - 1);
  if (pszNew == nullptr) return;
  LocalFree(p->pszOption);
  p->pszOption = pszNew;
}

int CCVQuickSetManager::IPairsToArrays(CVQUICKSETPAIR* pHead, LPWSTR** pppszFeatures, LPWSTR** pppszOptions,
                                       DWORD c, DWORD* pcbTotal) {
  if (pppszFeatures == nullptr || pppszOptions == nullptr) return CV_OPT_BAD_ARGUMENT;
  *pppszFeatures = nullptr;
  *pppszOptions = nullptr;
  if (pcbTotal != nullptr) *pcbTotal = 0;
  DWORD cList = 0;
  for (CVQUICKSETPAIR* p = pHead; p != nullptr; p = p->pNext) ++cList;
  // A count above the list's length shrinks to it, which keeps the copy loop from running off the
  // end of the list.
  if (c > cList) c = cList;
  // The extra entry makes a count of 0 still yield two real arrays, so an empty set is not taken
  // for a lack of memory. The zero fill leaves entries not yet copied null if the loop below stops
  // early.
  auto** ppF = static_cast<LPWSTR*>(LocalAlloc(LPTR, (c + 1) * sizeof(LPWSTR)));
  auto** ppO = static_cast<LPWSTR*>(LocalAlloc(LPTR, (c + 1) * sizeof(LPWSTR)));
  if (ppF == nullptr || ppO == nullptr) {
    if (ppF != nullptr) LocalFree(ppF);
    if (ppO != nullptr) LocalFree(ppO);
    return CV_OPT_NO_MEMORY;
  }
  DWORD cbTotal = 0;
  CVQUICKSETPAIR* p = pHead;
  for (DWORD i = 0; i < c; ++i, p = p->pNext) {
    ppF[i] = PszDupN(p->pszFeature, CV_QS_PAIR_CCH - 1);
    ppO[i] = PszDupN(p->pszOption, CV_QS_PAIR_CCH - 1);
    if (ppF[i] == nullptr || ppO[i] == nullptr) {
      CCVCommon::VFreeStringArray(ppF, c);
      CCVCommon::VFreeStringArray(ppO, c);
      return CV_OPT_NO_MEMORY;
    }
    // Counts each text with its 16-bit terminator but without pad bytes or separators, which
    // BSerializeQuickSet adds itself. "Duplex" with "ON" gives 12 + 2 + 4 + 2 = 20.
    cbTotal += DWORD(2 * lstrlenW(ppF[i]) + 2 + 2 * lstrlenW(ppO[i]) + 2);
  }
  *pppszFeatures = ppF;
  *pppszOptions = ppO;
  if (pcbTotal != nullptr) *pcbTotal = cbTotal;
  return CV_OPT_OK;
}

BOOL CCVQuickSetManager::BGetSetOption(LPCWSTR pszSetName, LPCWSTR pszFeature, LPWSTR pszOption) {
  CCVQuickSet* pSet = PFindQuickSet(pszSetName);
  if (pSet == nullptr || pszFeature == nullptr) return FALSE;
  for (CVQUICKSETPAIR* p = pSet->pPairs; p != nullptr; p = p->pNext) {
    // Compares the feature with case, unlike PFindPair. A null pszOption just asks whether the set
    // keeps the feature.
    if (lstrcmpW(p->pszFeature, pszFeature) == 0) {
      if (pszOption != nullptr) CopyText(pszOption, p->pszOption, CV_QS_PAIR_CCH);
      return TRUE;
    }
  }
  return FALSE;
}

// Adds to whatever *ppHead already holds, so the caller passes an empty list for a fresh capture;
// ppHead itself must not be null. If one of the two sources fails, the pairs of the other are
// still taken.
DWORD CCVQuickSetManager::DWCaptureCurrentPairs(CVQUICKSETPAIR** ppHead, BOOL fUserForms) {
  LPWSTR* ppF = nullptr;
  LPWSTR* ppO = nullptr;
  DWORD c = 0;
  if (CCVCommon::IGetAllFeatureSettings(m_pOEMUIParam, &ppF, &ppO, &c) == CV_OPT_OK) {
    LPWSTR pszForm = nullptr;
    if (fUserForms) CCVCommon::IGetItemSelectionNameByDMPubID(m_pOEMUIParam, DMPUB_FORMNAME, &pszForm);
    // The form name counts as a user form just when it is a stored custom size. The driver's own
    // paper option is then replaced by that name, so the set remembers the custom form itself.
    const bool fUserForm = pszForm != nullptr && BIsStoredCustomSize(pszForm);
    for (DWORD i = 0; i < c; ++i) {
      if (ppF[i] == nullptr) continue;
      const bool fPaper = lstrcmpiW(ppF[i], u"PageSize") == 0 || lstrcmpiW(ppF[i], u"PaperSize") == 0;
      VAppendPair(ppHead, ppF[i], fPaper && fUserForm ? pszForm : ppO[i]);
    }
    if (pszForm != nullptr) LocalFree(pszForm);
  }
  CCVCommon::VFreeStringArray(ppF, c);
  CCVCommon::VFreeStringArray(ppO, c);
  // Cleared because the same variables serve the second query. If that query failed without
  // setting them, the frees below would otherwise release the first arrays again.
  ppF = ppO = nullptr;
  c = 0;
  if (CCVCommon::IGetPublicItemSettings(m_pOEMUIParam, &ppF, &ppO, &c) == CV_OPT_OK) {
    for (DWORD i = 0; i < c; ++i)
      if (ppF[i] != nullptr) VAppendPair(ppHead, ppF[i], ppO[i]);
  }
  CCVCommon::VFreeStringArray(ppF, c);
  CCVCommon::VFreeStringArray(ppO, c);
  DWORD n = 0;
  // Counts from the head, so pairs that were in the list before the call are part of the result.
  for (CVQUICKSETPAIR* p = *ppHead; p != nullptr; p = p->pNext) ++n;
  return n;
}

// ---- the stored form

BOOL CCVQuickSetManager::BSerializeQuickSet(BYTE** ppbOut, CCVQuickSet* pSet) {
  if (ppbOut == nullptr || pSet == nullptr) return FALSE;
  *ppbOut = nullptr;
  DWORD c = 0;
  for (CVQUICKSETPAIR* p = pSet->pPairs; p != nullptr; p = p->pNext) ++c;
  LPWSTR* ppF = nullptr;
  LPWSTR* ppO = nullptr;
  DWORD cbTotal = 0;
  if (IPairsToArrays(pSet->pPairs, &ppF, &ppO, c, &cbTotal) != CV_OPT_OK) return FALSE;
  // Set before the header is copied, so a stale count gives way to the number of pairs really
  // written.
  pSet->dwPairCount = c;
  // The 4 bytes per pair are two pad bytes, the '.' and the '^'. "Duplex" with "ON" takes 20 + 4 =
  // 24: 15 for the feature, 1, 7 for the option, 1. The last 2 bytes of the value stay zero. This
  // sum must match what the loop below writes, as put does no bounds check.
  const DWORD cb = CV_QS_HEADER_SIZE + cbTotal + 4 * c + 2;
  auto* pb = static_cast<BYTE*>(LocalAlloc(LPTR, cb));
  if (pb == nullptr) {
    CCVCommon::VFreeStringArray(ppF, c);
    CCVCommon::VFreeStringArray(ppO, c);
    return FALSE;
  }
  // Has to precede the header copy: the stored value begins with this size, and BParseQuickSet
  // refuses a value whose size differs from its real length.
  pSet->dwSize = cb;
  std::memcpy(pb, pSet, CV_QS_HEADER_SIZE);
  DWORD pos = CV_QS_HEADER_SIZE;
  // Writes the low byte first, the order in which ValueReader::Text puts the characters together
  // again.
  auto put = [&](LPCWSTR psz) {
    for (const WCHAR* q = psz; *q != 0; ++q) {
      pb[pos++] = BYTE(*q);
      pb[pos++] = BYTE(*q >> 8);
    }
    pos += 3;  // terminator and pad byte, zero already
  };
  for (DWORD i = 0; i < c; ++i) {
    put(ppF[i]);
    pb[pos++] = '.';
    put(ppO[i]);
    pb[pos++] = '^';
  }
  CCVCommon::VFreeStringArray(ppF, c);
  CCVCommon::VFreeStringArray(ppO, c);
  *ppbOut = pb;
  return TRUE;
}

// Reads everything into locals and touches pSet after the last check, so a refused value leaves
// the set as it was. The set's pPairs must be null or a valid list, because a successful parse
// frees it.
BOOL CCVQuickSetManager::BParseQuickSet(const BYTE* pbData, DWORD cb, CCVQuickSet* pSet) {
  if (pbData == nullptr || pSet == nullptr) return FALSE;
  ValueReader r(pbData, cb);
  DWORD dwSize = 0, dwIgnored = 0, dwNameChars = 0;
  // The size stored in the value must equal the bytes received, so a value that was cut short or
  // extended is refused at once.
  if (!r.Dword(&dwSize) || dwSize != cb) return FALSE;
  // The second DWORD is read to move past it and is not checked; the set gets CV_QS_VERSION at the
  // end whatever was stored.
  if (!r.Dword(&dwIgnored) || !r.Dword(&dwNameChars)) return FALSE;
  // A name longer than the record holds is a damaged value.
  if (dwNameChars == 0 || dwNameChars > CV_QS_NAME_CCH) return FALSE;
  // The check needs a printer handle. It refuses a value when InstallationComplete can be read, is
  // 0, and the name takes less than the full CV_QS_NAME_CCH characters. If the printer data cannot
  // be read, parsing goes on.
  if (m_pOEMUIParam != nullptr && m_pOEMUIParam->hPrinter != nullptr) {
    DWORD dwInstall = 0, dwType = 0, cbNeeded = 0;
    WCHAR szValue[] = u"InstallationComplete";
    if (GetPrinterDataW(m_pOEMUIParam->hPrinter, szValue, &dwType, reinterpret_cast<BYTE*>(&dwInstall), 4,
                        &cbNeeded) == ERROR_SUCCESS &&
        dwInstall == 0 && dwNameChars < CV_QS_NAME_CCH) {
      return FALSE;  // a value of the older layout
    }
  }
  WCHAR szName[CV_QS_NAME_CCH] = {};
  for (DWORD i = 0; i < dwNameChars; ++i) {
    BYTE ab[2];
    if (!r.Bytes(ab, 2)) return FALSE;
    // A name may fill all CV_QS_NAME_CCH places. Its last unit is then read but not kept, so
    // szName stays terminated while the reader still moves past the whole name.
    if (i < CV_QS_NAME_CCH - 1) szName[i] = WCHAR(ab[0] | ab[1] << 8);
  }
  DWORD dwBlock = 0;
  if (!r.Dword(&dwBlock)) return FALSE;
  CVQUICKSETSETTINGS block{};
  // A block longer than the current structure gives its leading part and the rest is skipped. With
  // 8 bytes too many, those 8 are passed over so that the pair count is read from the right
  // offset.
  if (dwBlock >= CV_QS_SETTINGS_SIZE) {
    if (!r.Bytes(&block, CV_QS_SETTINGS_SIZE) || !r.Bytes(nullptr, dwBlock - CV_QS_SETTINGS_SIZE)) return FALSE;
  } else {
    // A short block is completed from the factory set; without one the
    // missing fields would have no source.
    if (m_pFactorySet == nullptr || m_pFactorySet == pSet) return FALSE;
    // Starts from the factory values, and the stored bytes then overwrite the first dwBlock of
    // them. The factory set therefore has to be in place before other sets with short blocks are
    // parsed.
    block = m_pFactorySet->Settings;
    // A value that bears the factory name keeps the factory block whole; its own short block is
    // just skipped.
    if (lstrcmpW(szName, m_szFactoryName) == 0) {
      if (!r.Bytes(nullptr, dwBlock)) return FALSE;
    } else if (!r.Bytes(&block, dwBlock)) {
      return FALSE;
    }
  }
  DWORD dwPairs = 0;
  // An empty feature with an empty option takes 3 + 1 + 3 + 1 = 8 bytes. A value of 100 bytes can
  // thus hold 12 such pairs, and a count of 13 is refused before the loop starts.
  if (!r.Dword(&dwPairs)) return FALSE;
  // Every pair takes at least 8 bytes.
  if (dwPairs > cb / 8) return FALSE;
  CVQUICKSETPAIR* pPairs = nullptr;
  DWORD cTaken = 0;
  for (DWORD i = 0; i < dwPairs; ++i) {
    std::u16string feature, option;
    BYTE bSep = 0, bEnd = 0;
    if (!r.Text(&feature, CV_QS_PAIR_CCH - 1) || !r.Byte(&bSep)) {
      VFreePairList(&pPairs);
      return FALSE;
    }
    // Without the '.' no option text is expected, and the next byte is taken as the end of the
    // pair.
    if (bSep == '.') {
      if (!r.Text(&option, CV_QS_PAIR_CCH - 1)) {
        VFreePairList(&pPairs);
        return FALSE;
      }
    }
    if (!r.Byte(&bEnd)) {
      VFreePairList(&pPairs);
      return FALSE;
    }
    // Such an entry is dropped without failing the parse; its bytes are already consumed, so the
    // next pair starts correctly. The value of the end byte is not checked.
    if (bSep != '.' || feature.empty()) continue;
    VAppendPair(&pPairs, feature.c_str(), option.c_str());
  }
  // Counted anew because dropped entries, or a pair that could not be allocated, make the list
  // shorter than the stored count.
  for (CVQUICKSETPAIR* p = pPairs; p != nullptr; p = p->pNext) ++cTaken;
  pSet->dwSize = dwSize;
  pSet->dwVersion = CV_QS_VERSION;
  pSet->dwNameChars = dwNameChars;
  std::memcpy(pSet->szName, szName, sizeof(szName));
  // The block in memory is now complete, whatever length was stored, so the size of the full
  // structure is recorded.
  pSet->dwSettingsSize = CV_QS_SETTINGS_SIZE;
  pSet->Settings = block;
  // The old pairs are released here, once nothing can fail any more.
  VFreePairList(&pSet->pPairs);
  pSet->pPairs = pPairs;
  pSet->dwPairCount = cTaken;
  return TRUE;
}

// Returns the digits after the first colon and ignores what follows them: "X:12" and "X:12a" both
// give 12. No colon, no digit or a number that is too large gives 0, the same answer as a written
// 0.
int CCVQuickSetManager::IParsePoolIndex(LPCWSTR pszValueName) {
  if (pszValueName == nullptr) return 0;
  const WCHAR* p = pszValueName;
  while (*p != 0 && *p != u':') ++p;
  if (*p == 0) return 0;
  ++p;
  long long n = 0;
  bool fAny = false;
  while (*p >= u'0' && *p <= u'9') {
    n = n * 10 + (*p - u'0');
    // Tested after each digit, so n cannot overflow however long the text is. 2147483647 is
    // accepted and 2147483648 gives 0.
    if (n > 0x7FFFFFFF) return 0;
    fAny = true;
    ++p;
  }
  return fAny ? int(n) : 0;
}

// ---- DEVMODE <-> block

void CCVQuickSetManager::VCopyDevmodeFields(PRIVATEDEVMODE* pdm, CVQUICKSETSETTINGS* pB, int iDirection) {
  // Both directions list the fields by hand, and several carry different names on the two sides,
  // such as lSourceWord3080 and sPrintQualityGroup. A field added to one direction needs its
  // counterpart in the other, or it is lost between saving and applying.
  if (pdm == nullptr || pB == nullptr) return;
  // The fix-up after the resize section: pages per sheet without booklet
  // print unscaled.
  auto fixUp = [&]() {
    // Clears the flag on both sides, so a capture also changes the caller's DEVMODE and an apply
    // also changes the block. Four pages per sheet with sBooklet 0 clear it; with sBooklet 1 it
    // stays. The test reads the DEVMODE, so in the apply direction its page count and booklet
    // field must be set first.
    if (pdm->dwPagesPerSheet != 1 && pdm->sBooklet == 0) {
      pB->dwScalePage = 0;
      pdm->dwScalePage = 0;
    }
  };
  if (iDirection == 0) {
    pB->sDuplex = pdm->sDuplex;
    pB->sOrientation = pdm->sOrientation;
    pB->sLayoutScaling = pdm->sLayoutScaling;
    pB->dwDifferentFirstPage = pdm->dwDifferentFirstPage;
    pB->lFirstPageSource = pdm->sFirstPageSource;
    pB->lFirstPageMediaType = pdm->sFirstPageMediaType;
    pB->dwBackCover = pdm->dwBackCover;
    pB->lSourceWord3080 = pdm->sPrintQualityGroup;
    pB->lBackCoverSource = pdm->sBackCoverSource;
    pB->lBackCoverMediaType = pdm->sBackCoverMediaType;
    pB->lPaperSource = pdm->sCombinedSource;
    pB->lMediaType = pdm->sCombinedMediaType;
    pB->dwNupBorders = pdm->dwNupBorders;
    pB->lNupPageOrder = pdm->sNupPageOrder;
    pB->dwRotated180 = pdm->dwRotated180;
    pB->dwTransverse = pdm->dwTransverse;
    pB->dwMirror = pdm->dwMirror;
    pB->lBooklet = pdm->sBooklet;
    pB->dwPagesPerSheet = pdm->dwPagesPerSheet;
    pB->dwDuplexWord1876 = pdm->dwStraightPaperPath;
    pB->dwDuplexWord1880 = pdm->dwNupOrientationSwitch;
    pB->dwNupWord1884 = pdm->dwManualDuplex;
    CopyText(pB->szWatermarkName, pdm->szWatermarkName, 256);
    pB->dwFitToOtherSize = pdm->dwFitToOtherSize;
    pB->lFitPaperSize = pdm->sFitPaperSize;
    pB->dwScalePage = pdm->dwScalePage;
    pB->lScaling = pdm->sScaling;
    pB->dwWatermarkFirstPageOnly = pdm->dwWatermarkFirstPageOnly;
    pB->dwResizeWord1844 = pdm->dwResizeWord1844;
    fixUp();
    pB->dwPinRequired = pdm->dwPinRequired;
    pB->dwPin = pdm->dwPin;
    // The block takes up to 256 characters of the name, more than the apply direction hands back.
    CopyText(pB->szUserName, pdm->szUserName, 257);
    CopyText(pB->szJobName, pdm->szJobName, 257);
    pB->dwJobRetentionMode = pdm->dwJobRetentionMode;
    pB->dwJobWord3028 = pdm->dwUserNameChosen;
    pB->dwJobWord3032 = pdm->dwJobStorageWord3032;
    pB->dwJobWord3036 = pdm->dwShowJobStorageDialog;
    pB->dwJobWord3048 = pdm->dwJobStorageWord3048;
    pB->dwColorMatchingAuto = pdm->dwColorMatchingAuto;
    pB->dwPrintAsGray = pdm->dwPrintAsGray;
    pB->dwColorWord196 = pdm->dwColorWord196;
    pB->lColorWord200 = pdm->sColorWord200;
    pB->dwColorWord204 = pdm->dwColorWord204;
    pB->dwColorWord208 = pdm->dwColorWord208;
    const INT8* pch = &pdm->achColorAdjust212[0];
    for (int i = 0; i < 7; ++i) pB->alColorBytes212[i] = pch[i];
    for (int i = 0; i < 25; ++i) pB->adwPosterCells[i] = pdm->adwPosterCells[i];
    // Each entry becomes two neighbours in a flat array, source first: entry 3 lands in places 6
    // and 7. The apply direction uses the same index rule.
    for (int i = 0; i < 4; ++i) {
      pB->alSourceMedia[2 * i] = pdm->aSourceMedia[i].sSource;
      pB->alSourceMedia[2 * i + 1] = pdm->aSourceMedia[i].sMediaType;
    }
    pB->dwMediaWord7276 = pdm->dwMediaWord7276;
    pB->dwMediaWord7280 = pdm->dwMediaWord7280;
    pB->dwMediaWord7284 = pdm->dwMediaWord7284;
    CopyText(pB->szAccountId, pdm->szAccountId, 32);
    pB->dwMediaWord3124 = pdm->dwMediaWord3124;
    for (int i = 0; i < 9; ++i) pB->adwImageShift[i] = pdm->adwImageShift[i];
    CopyText(pB->szText8072, pdm->szText8072, 10);
    for (int i = 0; i < 4; ++i) pB->adwValues8092[i] = pdm->adwValues8092[i];
    pB->sMediaWord5260 = pdm->sMediaWord5260;
    pB->flMediaValue5264 = pdm->flMediaValue5264;
    pB->chColor219 = pdm->chLightness;
    pB->chColor220 = pdm->chGrayHighlight;
    // Takes eight consecutive bytes from chGrayMidtone onwards, reaching into the members behind
    // it. Those members must stay adjacent and in the same order in PRIVATEDEVMODE.
    const INT8* pch221 = &pdm->chGrayMidtone;
    for (int i = 0; i < 8; ++i) pB->achColor221[i] = pch221[i];
    pB->dwColorWord232 = pdm->dwColorWord232;
    return;
  }
  if (iDirection != 1) return;
  // May be null. The DEVMODE is then still filled, while the option items and the duplex check are
  // passed over.
  OEMCUIPPARAM* p = m_pOEMUIParam;
  // 1, 2 duplex and orientation
  pdm->sDuplex = pB->sDuplex;
  pdm->sOrientation = pB->sOrientation;
  OPTITEM* pItem = nullptr;
  if (p != nullptr && CCVCommon::IFindOEMItemByDMPubID(p, kOrientationItemId, &pItem) == CV_OPT_OK &&
      pItem != nullptr) {
    // Orientation counts from 1 and the selection from 0, so portrait (1) selects option 0. The
    // public orientation item is set to match, but just when the plug-in's own item exists.
    pItem->Sel = pdm->sOrientation - 1;
    pItem->Flags |= OPTIF_CHANGED;
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_ORIENTATION, 0, pdm->sOrientation - 1);
  }
  // 3 scale, paper sources, N-up
  pdm->sLayoutScaling = SHORT(pB->sLayoutScaling);
  pdm->dwDifferentFirstPage = pB->dwDifferentFirstPage;
  pdm->sFirstPageSource = SHORT(pB->lFirstPageSource);
  pdm->sFirstPageMediaType = SHORT(pB->lFirstPageMediaType);
  pdm->dwBackCover = pB->dwBackCover;
  pdm->sPrintQualityGroup = SHORT(pB->lSourceWord3080);
  pdm->sBackCoverSource = SHORT(pB->lBackCoverSource);
  pdm->sBackCoverMediaType = SHORT(pB->lBackCoverMediaType);
  pdm->sCombinedSource = SHORT(pB->lPaperSource);
  pdm->sCombinedMediaType = SHORT(pB->lMediaType);
  pdm->dwMediaWord3124 = pB->dwMediaWord3124;
  pdm->sMediaWord5260 = pB->sMediaWord5260;
  pdm->flMediaValue5264 = pB->flMediaValue5264;
  for (int i = 0; i < 4; ++i) {
    pdm->aSourceMedia[i].sSource = SHORT(pB->alSourceMedia[2 * i]);
    pdm->aSourceMedia[i].sMediaType = SHORT(pB->alSourceMedia[2 * i + 1]);
  }
  pdm->dwMediaWord7276 = pB->dwMediaWord7276;
  pdm->dwMediaWord7280 = pB->dwMediaWord7280;
  pdm->dwMediaWord7284 = pB->dwMediaWord7284;
  pdm->dwNupBorders = pB->dwNupBorders;
  pdm->sNupPageOrder = SHORT(pB->lNupPageOrder);
  cvxui::SetRotate180(p, pdm, pB->dwRotated180);
  pdm->dwTransverse = pB->dwTransverse;
  pdm->dwMirror = pB->dwMirror;
  pdm->sBooklet = SHORT(pB->lBooklet);
  pdm->dwPagesPerSheet = pB->dwPagesPerSheet;
  pdm->dwStraightPaperPath = pB->dwDuplexWord1876;
  pdm->dwNupOrientationSwitch = pB->dwDuplexWord1880;
  pdm->dwManualDuplex = pB->dwNupWord1884;
  // 4 duplex item
  if (p != nullptr) {
    if (BIsDuplexUnitAvailable(FALSE) || BIsManualDuplexAvailable()) {
      // Vertical duplex (2) selects option 1, horizontal (3) selects option 2, and everything else
      // selects option 0, one-sided.
      LONG lIndex = pdm->sDuplex == 2 ? 1 : pdm->sDuplex == 3 ? 2 : 0;
      CCVCommon::IApplyItemOptionByDMPubID(p, DMPUB_DUPLEX, 0, lIndex);
    } else {
      // With neither a duplex unit nor manual duplex the stored value cannot be used, so the
      // settings go back to simplex (1).
      pdm->sDuplex = 1;
    }
    // 5 pages per sheet
    CCVCommon::ISelectItemOptionByDMPubID(p, DMPUB_NUP, 0, CCVCommon::INupChoiceToIndex(int(pdm->dwPagesPerSheet)));
  }
  // 6 watermark name
  CopyText(pdm->szWatermarkName, pB->szWatermarkName, 256);
  // 7 resize section and its fix-up
  pdm->dwFitToOtherSize = pB->dwFitToOtherSize;
  pdm->sFitPaperSize = SHORT(pB->lFitPaperSize);
  pdm->dwScalePage = pB->dwScalePage;
  pdm->sScaling = SHORT(pB->lScaling);
  pdm->dwWatermarkFirstPageOnly = pB->dwWatermarkFirstPageOnly;
  pdm->dwResizeWord1844 = pB->dwResizeWord1844;
  // Must follow the resize fields, since the assignment of dwScalePage above would otherwise bring
  // the stored flag back.
  fixUp();
  // 8 job storage; names keep at most 16 characters
  pdm->dwPinRequired = pB->dwPinRequired;
  pdm->dwPin = pB->dwPin;
  CopyText(pdm->szUserName, pB->szUserName, 17);
  CopyText(pdm->szJobName, pB->szJobName, 17);
  pdm->dwJobRetentionMode = pB->dwJobRetentionMode;
  pdm->dwUserNameChosen = pB->dwJobWord3028;
  pdm->dwJobStorageWord3032 = pB->dwJobWord3032;
  pdm->dwShowJobStorageDialog = pB->dwJobWord3036;
  pdm->dwJobStorageWord3048 = pB->dwJobWord3048;
  // 9 colour section, account id, print as gray
  pdm->dwColorMatchingAuto = pB->dwColorMatchingAuto;
  pdm->dwColorWord196 = pB->dwColorWord196;
  INT8* pch = &pdm->achColorAdjust212[0];
  // Narrows the seven widened values to signed bytes again, the reverse of the loop in the capture
  // direction.
  for (int i = 0; i < 7; ++i) pch[i] = INT8(pB->alColorBytes212[i]);
  pdm->chLightness = pB->chColor219;
  pdm->chGrayHighlight = pB->chColor220;
  INT8* pch221 = &pdm->chGrayMidtone;
  for (int i = 0; i < 8; ++i) pch221[i] = pB->achColor221[i];
  pdm->dwColorWord232 = pB->dwColorWord232;
  pdm->sColorWord200 = SHORT(pB->lColorWord200);
  pdm->dwColorWord204 = pB->dwColorWord204;
  pdm->dwColorWord208 = pB->dwColorWord208;
  CopyText(pdm->szAccountId, pB->szAccountId, 32);
  pdm->dwPrintAsGray = pB->dwPrintAsGray;
  // 10 poster tiles, image shift, the 8072 entry
  for (int i = 0; i < 25; ++i) pdm->adwPosterCells[i] = pB->adwPosterCells[i];
  for (int i = 0; i < 9; ++i) pdm->adwImageShift[i] = pB->adwImageShift[i];
  CopyText(pdm->szText8072, pB->szText8072, 10);
  for (int i = 0; i < 4; ++i) pdm->adwValues8092[i] = pB->adwValues8092[i];
}

// ---- reserved names

BOOL CCVQuickSetManager::BNameInAllLanguages(UINT uId, LPCWSTR pszName) {
  if (pszName == nullptr || *pszName == 0) return FALSE;
  LPWSTR* ppsz = nullptr;
  // The comparison below needs the load to report success, so a failed load finds no match even if
  // it left some strings behind.
  BOOL fAll = CCVUIBase::BLoadStringAllLanguages(m_hStringModule, uId, &ppsz);
  BOOL fFound = FALSE;
  if (fAll && ppsz != nullptr) {
    for (int i = 0; i < CV_BUILTIN_LANGUAGE_COUNT && !fFound; ++i) {
      WCHAR sz[CV_QS_NAME_CCH];
      // Cuts the loaded text to the length a set name can have, so a long translation still equals
      // a name that was cut the same way.
      lstrcpynW(sz, ppsz[i], CV_QS_NAME_CCH);
      fFound = sz[0] != 0 && lstrcmpiW(sz, pszName) == 0;
    }
  }
  // Outside the success test, so an array left by a failed load is released too.
  if (ppsz != nullptr) CCVCommon::VFreeStringArray(ppsz, CV_BUILTIN_LANGUAGE_COUNT);
  return fFound;
}

BOOL CCVQuickSetManager::BIsReservedName(LPCWSTR pszName) {
  // The current language's name counts even when a language's table is
  // missing from the string module.
  if (pszName != nullptr && m_szFactoryName[0] != 0 && lstrcmpiW(pszName, m_szFactoryName) == 0) return TRUE;
  // Searches the names of all built-in languages, so a set stored under another display language
  // is still recognised. Case is ignored.
  return BNameInAllLanguages(CV_IDS_QS_FACTORY, pszName);
}

BOOL CCVQuickSetManager::BIsPromptName(LPCWSTR pszName) {
  // The test for an empty m_szPrompt keeps an empty name from matching before the prompt text is
  // loaded.
  if (pszName != nullptr && m_szPrompt[0] != 0 && lstrcmpiW(pszName, m_szPrompt) == 0) return TRUE;
  return BNameInAllLanguages(CV_IDS_QS_PROMPT, pszName);
}

// Searches the permanent list in its order and leaves out the temporary sets. The set returned
// still belongs to the list.
CCVQuickSet* CCVQuickSetManager::PFindFirstReservedSet() {
  for (CCVQuickSet* p = m_pFirstSet; p != nullptr; p = p->pNext)
    if (BIsReservedName(p->szName)) return p;
  return nullptr;
}
