// The pages' part of the plug-in object: the vendor pages of each sheet with
// their templates, titles and parameter blocks, the page objects, and what
// the set-up, the page-common sync and the rules tell the pages.
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/pages/color/colortab.h"
#include "oemui/ui/pages/features/featurestabs.h"
#include "oemui/ui/pages/layout/layouttabs.h"
#include "oemui/ui/pages/paperquality/paperqualitytab.h"
#include "oemui/ui/pages/shortcuts/shortcutstabs.h"

namespace {

// Dialog templates of the pages (plain, right-to-left).
struct PageTemplate {
  // fill picks one of the two ids by the context's right-to-left flag, so each pair must describe
  // the same controls for one page procedure to serve both.
  WORD plain;
  WORD rtl;
};
constexpr PageTemplate kQuilla{1020, 1021};
constexpr PageTemplate kFinishing{110, 169};
constexpr PageTemplate kJobStorage{198, 200};
constexpr PageTemplate kEffects{106, 171};
constexpr PageTemplate kOutput{381, 385};
constexpr PageTemplate kPaperQuality{117, 1092};
constexpr PageTemplate kFeatures{912, 331};
constexpr PageTemplate kFeaturesQKD{1018, 1080};
constexpr PageTemplate kColor{101, 175};
constexpr PageTemplate kColorSUI{330, 1086};
constexpr PageTemplate kShortcuts{393, 394};
constexpr PageTemplate kShortcutsSUI{328, 1088};
constexpr PageTemplate kAbout{104, 149};
constexpr WORD kServicesTemplate = 206;

bool RightToLeftLanguage() {
  // PRIMARYLANGID drops the sublanguage, so all regional variants count: 0x0401 gives 1 and 0x040D
  // gives 13. The user's interface language decides, not the regional format settings.
  WORD primary = PRIMARYLANGID(GetUserDefaultUILanguage());
  return primary == 1 || primary == 13;  // LANG_ARABIC, LANG_HEBREW
}

}  // namespace

// ---- the page list and the page objects

int CCVOemUI::IBuildPageList(PROPSHEETPAGEW** ppPages, OEMUIPSPARAM* pCopy, int iKind) {
  *ppPages = nullptr;
  // The device sheet makes its page objects here. A document sheet expects them to exist already
  // and fails below when they do not.
  if (iKind == CV_SHEET_DEVICE && !BCreatePageObjects()) return -1;
  CCVUIContext& ctx = m_UIContext;
  // Set before the first call of fill, which reads it to choose the template.
  ctx.m_fRightToLeft = RightToLeftLanguage();
  HANDLE hHeap = pCopy->hOEMHeap;
  // The page array and the Services title are allocated from the heap handed in with the sheet
  // parameter, and nothing here frees them, so without that heap no list can be built.
  if (hHeap == nullptr) return -1;
  HINSTANCE hInstance = reinterpret_cast<HINSTANCE>(pCopy->hModule);
  HANDLE hActCtx = HGetSheetActCtx(iKind);
  // Both null and INVALID_HANDLE_VALUE mean that there is no activation context, and the pages are
  // then made without one.
  const bool fActCtx = hActCtx != nullptr && hActCtx != INVALID_HANDLE_VALUE;

  // Writes one page record. The record points into the page object for both its lParam and its
  // title, so the object must stay alive and in place as long as the sheet uses the page.
  auto fill = [&](PROPSHEETPAGEW& page, CCVPropertyPage* pObject, const PageTemplate& t, UINT uTitle,
                  LPCWSTR pszFallback, DLGPROC pfnProc, int position) {
    std::memset(&page, 0, sizeof page);
    page.dwSize = sizeof(PROPSHEETPAGEW);
    page.dwFlags = PSP_USETITLE;
    page.hInstance = hInstance;
    page.pszTemplate = MAKEINTRESOURCEW(ctx.m_fRightToLeft ? t.rtl : t.plain);
    page.pfnDlgProc = pfnProc;
    page.lParam = reinterpret_cast<LPARAM>(&pObject->m_Params);
    pObject->m_iPosition = position;
    WCHAR sz[300] = {};
    // The title comes from the string resources, or from the fallback text when loading fails, and
    // is cut to 49 characters to fit the object's buffer.
    if (pObject->BLoadString(uTitle, sz)) lstrcpynW(pObject->m_szTitle, sz, 50);
    else lstrcpynW(pObject->m_szTitle, pszFallback, 50);
    page.pszTitle = pObject->m_szTitle;
    if (fActCtx) {
      // The property sheet looks at hActCtx only when this flag is set, so the two are written
      // together.
      page.dwFlags |= PSP_USEFUSIONCONTEXT;
      page.hActCtx = hActCtx;
    }
  };
  // Clears the whole parameter block, so it must run before the other slots are filled. Slots that
  // a page does not set stay null, which lets readers such as TpBlock detect them.
  auto prepare = [&](CCVPropertyPage* pObject) {
    pObject->m_pSheetParam = pCopy;
    pObject->m_hStringModule = m_hStringModule;
    std::memset(&pObject->m_Params, 0, sizeof pObject->m_Params);
    pObject->m_Params.apv[0] = pObject;
  };

  if (iKind == CV_SHEET_DEVICE) {
    // The device sheet has exactly one page, About, and returns before any of the document
    // settings are read.
    auto* pPages = static_cast<PROPSHEETPAGEW*>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, sizeof(PROPSHEETPAGEW)));
    if (pPages == nullptr) return -1;
    prepare(m_pAboutTab);
    m_pAboutTab->m_Params.apv[1] = &ctx;
    m_pAboutTab->m_Params.apv[2] = m_pSketchPage;
    m_pAboutTab->m_Params.apv[3] = &m_SheetInfo;
    fill(pPages[0], m_pAboutTab, kAbout, 866, u"About", &CCVAboutTab::IPageProc, 0);
    *ppPages = pPages;
    return 1;
  }

  auto* pdm = static_cast<PRIVATEDEVMODE*>(pCopy->pOEMDM);
  // The colour page is tested on behalf of the whole set: BCreatePageObjects makes it first and
  // VDeletePageObjects drops it first.
  if (pdm == nullptr || m_pColorTab == nullptr) return -1;
  OEMCUIPPARAM* p = ctx.m_pOEMUIParam;
  const bool S = cvxui::HasCurrentOption(p, u"CVSimplifiedUI");
  const bool D = cvxui::HasCurrentOption(p, u"CVDocUISUI");
  const bool W = ctx.BIsWidebedPrinter() != FALSE;
  const bool SW = ctx.BIsSimplifiedWidebedUI(pdm) != FALSE;
  const bool P = BIsPrintProofEnabled(pCopy->hPrinter) != FALSE;
  // This flag and the next are stored in the context before it is asked for page positions below.
  ctx.m_fOutputAccessory = CCVUIBase::BHasFinishingAccessory(p);
  ctx.m_fAccountingPage = CCVUIBase::BShowAccountingTab(p);
  const bool R = CCVCommon::BIsJobRetentionAllowed(pdm) != FALSE;
  // the Services page
  char szServices[256] = {};
  bool V = true;
  BYTE* pbTab = nullptr;
  // The Services page is wanted by default. Only a stored text of FALSE, in any letter case, turns
  // it off; a missing value or other text leaves it on.
  if (BReadPrinterDataEx(pCopy->hPrinter, u"PCFDriverData\\Printing\\OptItems", u"ServicesTab", &pbTab) &&
      pbTab != nullptr && lstrcmpiW(reinterpret_cast<LPCWSTR>(pbTab), u"FALSE") == 0)
    V = false;
  // The value is released outside the test because a buffer may have been returned even when the
  // text was not FALSE.
  if (pbTab != nullptr) LocalFree(pbTab);
  // A page still wanted must also be reported as available. The same call receives the buffer that
  // BBindServicesPage is given later.
  if (V) V = BIsServicesTabAvailable(pCopy, szServices) != FALSE;

  // The context gives the full count, and the lines below correct it in order, later ones winning.
  // A count of 9 without Services becomes 8; a simplified sheet that is not wide-bed then gets 3
  // regardless; the simplified wide-bed layout gets 5 or 4; PostScript with print proof ends at 1.
  int count = ctx.IGetPageIndex(pdm, CV_PAGE_COUNT);
  if (!V) count--;
  if (S && !W) count = 3;
  if (SW) count = V ? 5 : 4;
  if (pdm->dwPDLType == CV_PDL_PS && P) count = 1;
  if (count < 0) count = 0;
  // Room for at least one record is allocated, so a count of 0 still yields a valid pointer.
  // Zeroed memory leaves the fields that fill does not set at zero.
  auto* pPages = static_cast<PROPSHEETPAGEW*>(
      HeapAlloc(hHeap, HEAP_ZERO_MEMORY, (count > 0 ? (size_t)count : 1) * sizeof(PROPSHEETPAGEW)));
  if (pPages == nullptr) return -1;

  auto at = [&](int position) -> PROPSHEETPAGEW* {
    // Keeps writes inside the array. With a count of 3, position 3 gives null and the page gets no
    // record, though its parameter block may still be prepared. Positions must be distinct, as a
    // later page would overwrite an earlier one.
    return position >= 0 && position < count ? &pPages[position] : nullptr;
  };
  // the common parameter shapes
  auto shapeFull = [&](CCVPropertyPage* o) {  // Paper/Quality, Features, Features (QKD)
    // This is the slot order that the tree pop-ups rely on: the rules in 4 and the plug-in in 5.
    prepare(o);
    o->m_Params.apv[1] = &ctx;
    o->m_Params.apv[2] = m_pSketchPage;
    o->m_Params.apv[3] = &m_SheetInfo;
    o->m_Params.apv[4] = &m_XmlRules;
    o->m_Params.apv[5] = this;
  };
  auto shapeStd = [&](CCVPropertyPage* o) {  // Effects, Finishing, Color
    // Slot 4 is the plug-in here and not the rules, so a block of this shape must not be passed to
    // code written for the full one.
    prepare(o);
    o->m_Params.apv[1] = &ctx;
    o->m_Params.apv[2] = m_pSketchPage;
    o->m_Params.apv[3] = &m_SheetInfo;
    o->m_Params.apv[4] = this;
  };
  auto shapeOutput = [&](CCVPropertyPage* o) {  // Output, Printing Shortcuts
    // Slot 2 stays null in this shape; the sketch page and the sheet info each sit one slot later
    // than in the other two.
    prepare(o);
    o->m_Params.apv[1] = &ctx;
    o->m_Params.apv[3] = m_pSketchPage;
    o->m_Params.apv[4] = &m_SheetInfo;
    o->m_Params.apv[5] = this;
  };

  // 1 Settings Information, always written at position 0
  prepare(m_pQuillaPage);
  // Slot 3 is left null, so this page's block carries no sheet info.
  m_pQuillaPage->m_Params.apv[1] = &ctx;
  m_pQuillaPage->m_Params.apv[2] = m_pSketchPage;
  m_pQuillaPage->m_Params.apv[4] = this;
  if (PROPSHEETPAGEW* pg = at(0))
    fill(*pg, m_pQuillaPage, kQuilla, 5468, u"Settings Information", &CCVQuillaPage::IPageProc, 0);
  // 2 Finishing
  const bool fFinishing = (!S && !SW && !P) || D;
  // The Effects page depends on this condition too.
  if (fFinishing) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_FINISHING);
    shapeStd(m_pFinishingTab);
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pFinishingTab, kFinishing, 813, u"Finishing", &CCVFinishingTab::IPageProc, pos);
  }
  // 3 Services
  if (V) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_SERVICES);
    if (PROPSHEETPAGEW* pg = at(pos)) {
      // The Services record is filled by this call and not by fill, so the title and the
      // activation context have to be added afterwards.
      BBindServicesPage(pg, szServices, pCopy);
      // There is no page object to hold this title, so it gets heap memory of its own. 512 bytes
      // are 256 wide characters, the limit given to lstrcpynW.
      auto* pszTitle = static_cast<LPWSTR>(HeapAlloc(hHeap, HEAP_ZERO_MEMORY, 512));
      if (pszTitle != nullptr) {
        WCHAR sz[300] = {};
        if (ctx.BLoadString(3322, sz)) lstrcpynW(pszTitle, sz, 256);
        else lstrcpynW(pszTitle, u"Services", 256);
      }
      pg->pszTitle = pszTitle;
      if (fActCtx) {
        // The flag is added with OR so that those set while binding the page are kept.
        pg->dwFlags |= PSP_USEFUSIONCONTEXT;
        pg->hActCtx = hActCtx;
      }
    }
  }
  // 4 Job Storage
  if (R) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_JOBSTORAGE);
    prepare(m_pJobStorageTab);
    m_pJobStorageTab->m_Params.apv[1] = &ctx;
    // This page alone gets the core driver's interface object in slot 2, which moves the sketch
    // page, the sheet info and the plug-in to slots 3, 4 and 5.
    m_pJobStorageTab->m_Params.apv[2] = m_pDriverUI;
    m_pJobStorageTab->m_Params.apv[3] = m_pSketchPage;
    m_pJobStorageTab->m_Params.apv[4] = &m_SheetInfo;
    m_pJobStorageTab->m_Params.apv[5] = this;
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pJobStorageTab, kJobStorage, 173, u"Job Storage", &CCVJobStorageTab::IPageProc, pos);
  }
  // 5 Effects
  if (fFinishing && (pdm->dwEMFLevel == 3 || W)) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_EFFECTS);
    shapeStd(m_pEffectsPage);
    if (PROPSHEETPAGEW* pg = at(pos)) {
      fill(*pg, m_pEffectsPage, kEffects, 812, u"Effects", &CCVEffectsTab::IPageProc, pos);
      // Runs only when the page has a place in the sheet, and after shapeStd, because it is given
      // the block filled there.
      CCVEffectsTab::VValidateSelectedWatermark(m_pEffectsPage, &m_pEffectsPage->m_Params);
    }
  }
  // 6 Output
  if (ctx.m_fOutputAccessory) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_OUTPUT);
    shapeOutput(m_pOutputTab);
    if (PROPSHEETPAGEW* pg = at(pos)) fill(*pg, m_pOutputTab, kOutput, 4029, u"Output", &CCVOutputTab::IPageProc, pos);
  }
  // 7 Paper/Quality
  if ((!S && !P) || D || SW) {
    // The page is in the normal sheet unless print proof is on, and in both the CVDocUISUI and the
    // simplified wide-bed sheets regardless.
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_PAPERQUALITY);
    shapeFull(m_pPaperQualityTab);
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pPaperQualityTab, kPaperQuality, 832, u"Paper/Quality", &CCVPaperQualityTab::IPageProc, pos);
  }
  // 8, 9 the Features pages: their blocks are filled on every document sheet
  shapeFull(m_pFeaturesTab);
  shapeFull(m_pFeaturesQKDTab);
  // This points to the plain Features page even when the QKD one is shown.
  m_pFeaturesPageBlock = m_pFeaturesTab;
  // This condition and the next exclude each other, so at most one Features page gets a record.
  if (S && !SW) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_FEATURES);
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pFeaturesTab, kFeatures, 5198, u"Features", &CCVFeaturesTab::IPageProc, pos);
  }
  if (SW) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_FEATURES_QKD);
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pFeaturesQKDTab, kFeaturesQKD, 5198, u"Features", &CCVFeaturesTabQKD::IPageProc, pos);
  }
  // 10 Color
  if (pdm->dwColorMode == 2 && !P) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_COLOR);
    shapeStd(m_pColorTab);
    if (PROPSHEETPAGEW* pg = at(pos))
      fill(*pg, m_pColorTab, (S || SW) ? kColorSUI : kColor, 798, u"Color", &CCVColorTab::IPageProc, pos);
  }
  // the shortcuts page holder's block
  prepare(m_pShortcutsHolder);
  // The holder gets a block but no record, so it never takes a position in the sheet.
  m_pShortcutsHolder->m_Params.apv[1] = &ctx;
  m_pShortcutsHolder->m_Params.apv[2] = m_pSketchPage;
  m_pShortcutsHolder->m_Params.apv[3] = &m_SheetInfo;
  m_pShortcutsHolder->m_Params.apv[4] = this;
  // 11 Printing Shortcuts
  if (pdm->dwShowShortcutsPage != 0) {
    int pos = ctx.IGetPageIndex(pdm, CV_PAGE_SHORTCUTS);
    DWORD dwInstall = 0;
    // A failed read counts as installation not complete. Only a value of 1 makes the shortcuts
    // load now, even when the page found no room in the sheet.
    const bool fCapture = cvxui::ReadInstallationComplete(pCopy->hPrinter, &dwInstall) && dwInstall == 1;
    // BCreatePageObjects makes just one of the two shortcuts pages, from the same two options, so
    // the null tests guard against a choice that no longer agrees with the objects.
    if (!S && !D && m_pShortcutsTab != nullptr) {
      shapeOutput(m_pShortcutsTab);
      if (PROPSHEETPAGEW* pg = at(pos))
        fill(*pg, m_pShortcutsTab, kShortcuts, 4255, u"Printing Shortcuts", &CCVPrintingShortcutsTab::IPageProc, pos);
      if (fCapture) CCVPrintingShortcutsTab::VInitShortcuts(m_pShortcutsTab, &m_pShortcutsTab->m_Params);
    } else if (m_pShortcutsSUITab != nullptr) {
      shapeOutput(m_pShortcutsSUITab);
      if (PROPSHEETPAGEW* pg = at(pos))
        fill(*pg, m_pShortcutsSUITab, kShortcutsSUI, 4255, u"Printing Shortcuts",
             &CCVPrintingShortcutsSUITab::IPageProc, pos);
      if (fCapture) CCVPrintingShortcutsSUITab::VInitShortcuts(m_pShortcutsSUITab, &m_pShortcutsSUITab->m_Params);
    }
  }
  if (!S || W || D) {
    CCVPaperQualityTab::BComputeCustomSizeLimits(m_pPaperQualityTab, &m_pPaperQualityTab->m_Params);
    // The sheet works on its own image of the private part (packed into
    // the core's DEVMODE once the sheet is set up), not on the image the
    // context kept from the property set-up: the limits go into it too, so
    // that a sheet accepted without a page of its own being applied (the
    // installation's capture of the defaults) keeps them.
    const PRIVATEDEVMODE* pLimits = ctx.PState();
    // There is nothing to copy when the sheet works on the context's own image or the context has
    // none. The limits must already be computed, since they are read from that image.
    if (pdm != pLimits && pLimits != nullptr) {
      pdm->dwMaxPaperWidth = pLimits->dwMaxPaperWidth;
      pdm->dwMediaWord3112 = pLimits->dwMediaWord3112;
      pdm->dwMediaSize3116 = pLimits->dwMediaSize3116;
      pdm->dwMediaSize3120 = pLimits->dwMediaSize3120;
    }
  }
  *ppPages = pPages;
  // The caller gets the number of page records, with -1 kept for failure. There is no failure exit
  // after the array is allocated.
  return count;
}

BOOL CCVOemUI::BCreatePageObjects() {
  // Dropping the old set first lets this be called again without leaking it, and leaves null the
  // shortcuts page that is not made below.
  VDeletePageObjects();
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  // The same two options steer IBuildPageList, which expects the matching shortcuts page.
  const bool fSimplified = cvxui::HasCurrentOption(p, u"CVSimplifiedUI") || cvxui::HasCurrentOption(p, u"CVDocUISUI");
  // The non-throwing form gives null when memory runs out, so every object is attempted and the
  // return expression tests them together. After a failure, those that were made stay until
  // VDeletePageObjects runs.
  m_pColorTab = new (std::nothrow) CCVColorTab();
  m_pAboutTab = new (std::nothrow) CCVAboutTab();
  m_pJobStorageTab = new (std::nothrow) CCVJobStorageTab();
  m_pPaperQualityTab = new (std::nothrow) CCVPaperQualityTab();
  m_pSketchPage = new (std::nothrow) CCVPageSketch();
  m_pOutputTab = new (std::nothrow) CCVOutputTab();
  m_pFinishingTab = new (std::nothrow) CCVFinishingTab();
  m_pEffectsPage = new (std::nothrow) CCVEffectsTab();
  m_pQuillaPage = new (std::nothrow) CCVQuillaPage();
  if (fSimplified) m_pShortcutsSUITab = new (std::nothrow) CCVPrintingShortcutsSUITab();
  else m_pShortcutsTab = new (std::nothrow) CCVPrintingShortcutsTab();
  m_pShortcutsHolder = new (std::nothrow) CCVShortcutsPageHolder();
  m_pFeaturesTab = new (std::nothrow) CCVFeaturesTab();
  m_pFeaturesQKDTab = new (std::nothrow) CCVFeaturesTabQKD();
  // One shortcuts page is enough, since only one of the two is ever made here.
  return m_pColorTab && m_pAboutTab && m_pJobStorageTab && m_pPaperQualityTab && m_pSketchPage && m_pOutputTab &&
         m_pFinishingTab && m_pEffectsPage && m_pQuillaPage && (m_pShortcutsTab || m_pShortcutsSUITab) &&
         m_pShortcutsHolder && m_pFeaturesTab && m_pFeaturesQKDTab;
}

// Page records hold pointers into these objects, so no sheet built from them may still be in use
// when this runs.
void CCVOemUI::VDeletePageObjects() {
  // Takes the member by reference so that it is nulled as well as deleted. Repeating the call is
  // then harmless, because deleting null does nothing.
  auto drop = [](auto*& p) {
    delete p;
    p = nullptr;
  };
  drop(m_pColorTab);
  drop(m_pAboutTab);
  drop(m_pJobStorageTab);
  drop(m_pSketchPage);
  drop(m_pOutputTab);
  drop(m_pFinishingTab);
  drop(m_pEffectsPage);
  drop(m_pShortcutsTab);
  drop(m_pShortcutsSUITab);
  drop(m_pFeaturesTab);
  drop(m_pFeaturesQKDTab);
  drop(m_pShortcutsHolder);
  drop(m_pQuillaPage);
  drop(m_pPaperQualityTab);
  // This is only a second pointer to the Features page deleted above, so it is cleared and not
  // deleted.
  m_pFeaturesPageBlock = nullptr;
}

// ---- what the set-up, the sync and the rules tell the pages

void CCVOemUI::VLoadPageWatermarks(PRIVATEDEVMODE* pdm, OEMCUIPPARAM* pCopy, BOOL fRestricted) {
  // The page objects must exist by now. The string module is handed over before loading because
  // prepare, which also sets it, may not have run yet.
  m_pEffectsPage->m_hStringModule = m_hStringModule;
  m_pEffectsPage->BLoadWatermarks(pdm, pCopy, fRestricted);
}

void CCVOemUI::VBuildDefaultWatermarks(OEMCUIPPARAM* pCopy, BOOL fRestricted) {
  // The watermark editor keeps its own copy of the string module handle, separate from the page's,
  // and needs it before it builds the default list.
  m_pEffectsPage->m_WatermarkDlg.m_hStringModule = m_hStringModule;
  m_pEffectsPage->m_WatermarkDlg.BBuildDefaultList(pCopy, fRestricted);
  // The old data is removed only after the default list has been built.
  VRemoveLegacyWatermarkData(pCopy);
}

void CCVOemUI::VFreePageWatermarkLists() {
  // Frees the lists but keeps the page object, and does nothing when the pages were never made.
  if (m_pEffectsPage != nullptr) CCVEffectsTab::VFreeWatermarkLists(m_pEffectsPage);
}

void CCVOemUI::VSelectSetWatermark(PRIVATEDEVMODE* pState) {
  if (m_pEffectsPage == nullptr || pState == nullptr) return;
  CCVWatermarkDlg& editor = m_pEffectsPage->m_WatermarkDlg;
  WCHAR szNone[300] = {};
  editor.VLoadNoneName(szNone, 300);
  const CCVWatermarkRecord* w = editor.PFindWatermark(pState->szWatermarkName);
  // A name that is not listed falls back to the "none" entry. If the state names Draft and no such
  // record exists, the "none" record is taken and the watermark ends up off.
  if (w == nullptr) w = editor.PFindWatermark(szNone);
  if (w == nullptr) {
    // With not even a "none" record, the state gets the name alone and the watermark is switched
    // off.
    lstrcpynW(pState->szWatermarkName, szNone, 256);
    pState->dwWatermarkOn = 0;
    return;
  }
  VCVTakeWatermarkRecord(pState, w);
  // The on flag follows the record actually taken and not the name asked for, so the comparison
  // uses w->szName. It comes after the record is copied, so the flags set here have the last word.
  if (lstrcmpW(w->szName, szNone) != 0) {
    pState->dwWatermarkOn = 1;
  } else {
    pState->dwWatermarkOn = 0;
    pState->dwWatermarkFirstPageOnly = 0;
  }
}

void CCVOemUI::VSaveEditedWatermarks(OEMCUIPPARAM* pParam) {
  // Edits are written back only where the page allows editing.
  if (m_pEffectsPage != nullptr && m_pEffectsPage->m_fEditAllowed)
    CCVWatermarkDlg::BSaveWatermarkPool(&m_pEffectsPage->m_WatermarkDlg, pParam);
}

std::vector<std::u16string> CCVOemUI::ListedWatermarks() {
  // Without an Effects page the list is empty, so a caller cannot tell that case from a page with
  // no watermarks.
  if (m_pEffectsPage == nullptr) return {};
  return m_pEffectsPage->m_WatermarkDlg.ListedNames();
}

std::u16string CCVOemUI::NoWatermarkName() {
  if (m_pEffectsPage == nullptr) return {};
  WCHAR szNone[300] = {};
  // The name is loaded through the editor, as in VSelectSetWatermark, so both use the same text.
  m_pEffectsPage->m_WatermarkDlg.VLoadNoneName(szNone, 300);
  return szNone;
}

const CCVWatermarkRecord* CCVOemUI::PFindListedWatermark(LPCWSTR pszName) {
  if (m_pEffectsPage == nullptr || pszName == nullptr) return nullptr;
  return m_pEffectsPage->m_WatermarkDlg.PFindWatermark(pszName);
}

void CCVOemUI::VSetEffectsScalingType(int iScalingType) { m_pEffectsPage->m_iScalingType = iScalingType; }

void CCVOemUI::VSetUpFinishingPoster(OEMCUIPPARAM* pCopy) {
  if (m_pFinishingTab == nullptr) return;
  m_pFinishingTab->m_fPosterOffered = m_UIContext.BIsPosterPrintingAvailable();
  if (m_pFinishingTab->m_fPosterOffered) {
    // The on state and the type are refreshed only when posters are offered; otherwise the page
    // keeps what it had.
    m_pFinishingTab->m_fPosterOn = cvxui::SameText(cvxui::CurrentOption(pCopy, u"CVPosterPrinting"), u"TRUE");
    OPTITEM* pPoster = nullptr;
    if (CCVCommon::IFindFeatureOptItem(pCopy, u"CVPosterPrintingOption", &pPoster) == CV_OPT_OK)
      m_pFinishingTab->m_iPosterType = pPoster->Sel >= 0 && pPoster->Sel <= 3 ? (int)pPoster->Sel : 0;
  }
}

void CCVOemUI::VSetFinishingPosterOn(BOOL fOn) {
  if (m_pFinishingTab != nullptr) m_pFinishingTab->m_fPosterOn = fOn;
}

void CCVOemUI::VDisableTileButton() {
  // The button handle is tested as well as the page, since the page object can exist without its
  // window.
  if (m_pFinishingTab != nullptr && m_pFinishingTab->m_hTileButton != nullptr)
    EnableWindow(m_pFinishingTab->m_hTileButton, FALSE);
}

void CCVOemUI::VComputePaperCustomSizeLimits() {
  // Runs the same calculation as IBuildPageList, but without copying the limits into the sheet's
  // own private image.
  if (m_pPaperQualityTab != nullptr)
    CCVPaperQualityTab::BComputeCustomSizeLimits(m_pPaperQualityTab, &m_pPaperQualityTab->m_Params);
}

LPCWSTR CCVOemUI::PszFeaturesProfileName() {
  // Asks the plain Features page, whichever Features page is shown, and gives null when it was
  // never created.
  return m_pFeaturesTab != nullptr ? m_pFeaturesTab->PszSelectedProfileName() : nullptr;
}
