// The status alerts of the pages: set-up from the helper document's alert
// rules, the refresh that describes the job to the device's check, and the
// alert texts pushed to every page's strip.
#include "oemui/ui/core/statusalerts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"

namespace {

// Stays null until VSetStatusAlertSourceFactory is called. Without a factory BSetupStatusAlerts
// has no source to create and the alerts remain off.
PFN_CREATESTATUSALERTSOURCE g_pfnCreateAlertSource = nullptr;

constexpr size_t kcchAlertText = 1023;

}  // namespace

// Must run before BSetupStatusAlerts to have an effect, because a source that already exists is
// kept and not created again with the new factory.
void VSetStatusAlertSourceFactory(PFN_CREATESTATUSALERTSOURCE pfn) { g_pfnCreateAlertSource = pfn; }

// ---- slots and texts

void CCVMediaSlotArray::VSetSize(size_t cSize, long lGrowBy) {
  // A growth of -1 keeps the earlier step. Other negative values become 0, which selects the step
  // derived from the current size, an eighth of it but at least 4 and at most 1024.
  if (lGrowBy != -1) m_cGrowBy = (size_t)std::max(0L, lGrowBy);
  if (cSize == 0) {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_cSize = 0;
    return;
  }
  if (cSize > m_slots.size()) {
    size_t step = m_cGrowBy != 0 ? m_cGrowBy : std::clamp<size_t>(m_cSize / 8, 4, 1024);
    size_t capacity = std::max(m_slots.size() + step, cSize);
    if (m_slots.empty()) capacity = cSize;
    m_slots.resize(capacity);
  }
  // slots coming into use start empty; those leaving lose their ids
  for (size_t i = std::min(cSize, m_cSize); i < std::max(cSize, m_cSize); i++) m_slots[i] = CVALERTSLOT{};
  m_cSize = cSize;
}

// The numbering of kinds does not follow the numbering of severities, so the mapping has to be
// spelled out. An unknown kind shares severity 0 with kind 2.
int ISeverityOfSlotKind(DWORD dwKind) {
  switch (dwKind) {
    case 1: return 1;
    case 2: return 0;
    case 3: return 3;
    case 4: return 2;
    default: return 0;
  }
}

// Understands only %s and %%, and takes its arguments in order. "%s of %s" with the single
// argument "A" gives "A of ", since a missing argument inserts nothing. Surplus arguments are
// ignored, and other sequences such as %d are copied as they stand.
std::u16string SFormatAlert(const std::u16string& format, const std::vector<std::u16string>& args) {
  std::u16string out;
  size_t next = 0;
  for (size_t i = 0; i < format.size() && out.size() < kcchAlertText; i++) {
    if (format[i] == u'%' && i + 1 < format.size()) {
      if (format[i + 1] == u's') {
        if (next < args.size()) out += args[next];
        next++;
        i++;
        continue;
      }
      if (format[i + 1] == u'%') {
        out += u'%';
        i++;
        continue;
      }
    }
    out += format[i];
  }
  // The loop checks the length between steps, so a long argument can overshoot the limit. This cut
  // enforces it.
  return out.substr(0, kcchAlertText);
}

// The last id names the format and the ids before it name the parts. With texts "A", "B" and "Use
// %s" the result is "Use A-B". Parts that cannot be loaded are skipped, but a missing format gives
// an empty text.
std::u16string SJoinedSlotText(const std::vector<int>& ids, const CVTEXTLOADER& load) {
  if (ids.empty()) return u"";
  std::u16string joined;
  for (size_t i = 0; i + 1 < ids.size(); i++) {
    std::u16string part;
    if (ids[i] < 1 || !load(ids[i], &part)) continue;
    joined += part + u"-";
  }
  // Each part was added with a trailing dash, so one dash is left over whenever at least one part
  // was loaded.
  if (!joined.empty()) joined.pop_back();
  std::u16string format;
  if (ids.back() < 1 || !load(ids.back(), &format)) return u"";
  return SFormatAlert(format, {joined.substr(0, kcchAlertText)});
}

// ---- the plug-in's side

BOOL CCVOemUI::BSetupStatusAlerts() {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  // Cleared first and set only by the last step, so each early return leaves the alerts off and
  // BAddStatusListener turns sinks away.
  m_fAlertsEnabled = FALSE;
  if (p == nullptr || !cvxui::HasCurrentOption(p, u"CVAlerts")) return FALSE;
  if (m_pAlertSource == nullptr && g_pfnCreateAlertSource != nullptr) m_pAlertSource = g_pfnCreateAlertSource();
  if (m_pAlertSource == nullptr) return FALSE;
  m_pAlertSource->VSetNoUtilityAlert(cvxui::HasCurrentOption(p, u"CVNoPUAlert") ? FALSE : TRUE);
  m_pAlertSource->VSetUtilityInstalled(
      cvxui::SameText(cvxui::CurrentOption(p, u"AutoConfiguration"), u"NOTINSTALLED") ? FALSE : TRUE);
  if (!m_pAlertSource->BLoadAlertRules(m_XmlRules.PDocument())) return FALSE;
  if (m_hResourceModule != nullptr) {
    m_hStatusIcon = LoadIconW(reinterpret_cast<HINSTANCE>(m_hResourceModule), MAKEINTRESOURCEW(335));
    // The bitmap belongs to this object and is deleted in VFreeStatusAlerts, so it is loaded once.
    // LoadIconW returns a shared icon, which may be fetched again and needs no release.
    if (m_hStatusBitmap == nullptr)
      m_hStatusBitmap = LoadBitmapW(reinterpret_cast<HINSTANCE>(m_hResourceModule), MAKEINTRESOURCEW(411));
  }
  // A string module already present in the context is kept. Otherwise the plug-in's own module is
  // lent to it, and only without that is one loaded for the printer.
  if (m_UIContext.m_hStringModule == nullptr) {
    if (m_hStringModule != nullptr)
      m_UIContext.m_hStringModule = m_hStringModule;
    else
      m_UIContext.VLoadStringModule(p->hPrinter);
  }
  m_fAlertsEnabled = m_UIContext.BAreAlertsOn();
  return m_fAlertsEnabled;
}

// The alert source is owned here and deleted, while the listeners belong to others and are only
// forgotten. m_fAlertsEnabled is not reset, so BRefreshMediaStatus also tests the source for null.
void CCVOemUI::VFreeStatusAlerts() {
  delete m_pAlertSource;
  m_pAlertSource = nullptr;
  m_Listeners.clear();
  if (m_hStatusBitmap != nullptr) DeleteObject(m_hStatusBitmap);
  m_hStatusBitmap = nullptr;
}

// Needs a successful BSetupStatusAlerts first. The pointer is stored without a check for
// duplicates: a sink added twice is filled twice and must be removed twice. It has to stay valid
// until it is removed, because each push calls it.
BOOL CCVOemUI::BAddStatusListener(CCVStatusAlertSink* pSink) {
  if (!m_fAlertsEnabled || pSink == nullptr) return FALSE;
  m_Listeners.push_back(pSink);
  return TRUE;
}

BOOL CCVOemUI::BRemoveStatusListener(CCVStatusAlertSink* pSink) {
  auto it = std::find(m_Listeners.begin(), m_Listeners.end(), pSink);
  if (it == m_Listeners.end()) return FALSE;
  m_Listeners.erase(it);
  return TRUE;
}

BOOL CCVOemUI::BAlertIdToMediaType(DWORD dwId, LPWSTR pszOut, size_t cchOut) {
  if (pszOut == nullptr || cchOut == 0) return FALSE;
  // The output is emptied before the lookup, so a caller that ignores the result still finds a
  // terminated string when there is no source.
  pszOut[0] = 0;
  return m_pAlertSource != nullptr && m_pAlertSource->BIdToMediaType(dwId, pszOut, cchOut);
}

BOOL CCVOemUI::BGetScaledPaperSize(const CCVBidiMediaStatus* pStatus, LONG* plWidth, LONG* plHeight) {
  if (pStatus == nullptr || plWidth == nullptr || plHeight == nullptr) return FALSE;
  const PRIVATEDEVMODE* pState = m_UIContext.m_pUIState != nullptr ? m_UIContext.m_pUIState : &m_UIContext.m_UIState;
  // Fitting to another size takes the dimensions of that paper from the sheet's table and ignores
  // both the scaling and the size in pStatus.
  if (pState->dwFitToOtherSize == 1) {
    CVPAPERTABLE table{m_SheetInfo.cPapers, m_SheetInfo.pwPaperIds, m_SheetInfo.pPaperSizes};
    return m_UIContext.BGetPaperDimensions(pState->sFitPaperSize, plWidth, plHeight, &table);
  }
  // Rounds up from a fraction of 0.49, not 0.5. A side of 2159 at 50 percent is 1079.5 and becomes
  // 1080, while 2794 at 30 percent is 838.2 and stays 838.
  auto scale = [&](LONG side) {
    double v = side * (double)pState->sScaling / 100.0;
    double whole = std::floor(v);
    return (LONG)whole + (v - whole >= 0.49 ? 1 : 0);
  };
  *plWidth = scale(pStatus->lPaperWidth);
  *plHeight = scale(pStatus->lPaperHeight);
  return TRUE;
}

BOOL CCVOemUI::BFillMediaStatus(CCVBidiMediaStatus* pStatus) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (pStatus == nullptr || p == nullptr) return FALSE;
  LONG w = 0, h = 0;
  // If the size cannot be found, the width and height already in the status are left alone and the
  // filling goes on.
  if (p->pPublicDM != nullptr &&
      CCVCommon::BGetPaperSizeForScaling(p->hPrinter, p->pPublicDM, p->pPublicDM->dmPaperSize, &w, &h, nullptr)) {
    pStatus->lPaperWidth = w;
    pStatus->lPaperHeight = h;
  }
  std::u16string media = cvxui::CurrentOption(p, u"MediaType");
  DWORD dwId = 0;
  WCHAR szId[512] = {};
  // The media type is sent as a number in text form. The alert source is asked first, then the
  // user-defined papers, and "0" stands for a type that neither knows.
  if (m_pAlertSource != nullptr && !media.empty() && m_pAlertSource->BMediaTypeToId(media.c_str(), &dwId)) {
    pStatus->dwMediaId = dwId;
    wsprintfW(szId, u"%d", (int)dwId);
    pStatus->mediaText = szId;
  } else if (!media.empty() && BGetUserPaperId(media.c_str(), szId, 512)) {
    pStatus->mediaText = szId;
  } else {
    pStatus->dwMediaId = 0;
    pStatus->mediaText = u"0";
  }
  const PRIVATEDEVMODE* pdm = static_cast<const PRIVATEDEVMODE*>(p->pOEMDM);
  pStatus->dwPDLType = pdm != nullptr ? pdm->dwPDLType : 0;
  // The source option has a different keyword for each page language, so dwPDLType must be set
  // before this line reads it.
  pStatus->sourceKeyword = cvxui::CurrentOption(p, pStatus->dwPDLType == CV_PDL_PS ? u"InputSlot" : u"InputBin");
  pStatus->localeText = cvxui::UserLocaleTag();
  const PRIVATEDEVMODE* pState = m_UIContext.m_pUIState != nullptr ? m_UIContext.m_pUIState : &m_UIContext.m_UIState;
  pStatus->wOrientation = (WORD)pState->sOrientation;
  pStatus->wTransverse = LOWORD(pState->dwTransverse);
  return TRUE;
}

// A manual refresh checks the device each time and is not counted. Of the automatic ones, the
// first that succeeds checks the device, the next six show the stored alerts again, and later ones
// do nothing and return FALSE.
BOOL CCVOemUI::BRefreshMediaStatus(BOOL fAutomatic) {
  if (!m_fAlertsEnabled || m_pAlertSource == nullptr) return FALSE;
  HCURSOR hPrevious = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  BOOL fResult = FALSE;
  if (fAutomatic && m_cAutoRefresh >= 7) {
    // the stored alerts were shown often enough
  } else if (fAutomatic && m_cAutoRefresh >= 1) {
    fResult = BPushAlertsToListeners(&m_MediaStatus);
    m_cAutoRefresh++;
  } else {
    CCVBidiMediaStatus& s = m_MediaStatus;
    // m_MediaStatus is reused between refreshes, so the slots of the last check are dropped before
    // the job is described anew.
    s.slots.VSetSize(0);
    PRINTER_INFO_2W* pInfo = nullptr;
    OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
    if (p != nullptr && CCVCommon::BGetPrinterInfo2(p->hPrinter, nullptr, nullptr, &pInfo) && pInfo != nullptr &&
        pInfo->pPrinterName != nullptr) {
      s.printerName = pInfo->pPrinterName;
      s.dwPortClass = (DWORD)CCVCommon::IGetPortType(p->hPrinter);
      fResult = BFillMediaStatus(&s);
      if (fResult) {
        const PRIVATEDEVMODE* pState =
            m_UIContext.m_pUIState != nullptr ? m_UIContext.m_pUIState : &m_UIContext.m_UIState;
        // BFillMediaStatus has stored the unscaled paper size. It is replaced here, before the
        // check, so that the device is asked about the size that will be printed.
        if (pState->dwFitToOtherSize == 1 || pState->sScaling != 100 || pState->dwTransverse != 0) {
          LONG w = 0, h = 0;
          if (BGetScaledPaperSize(&s, &w, &h)) {
            s.lPaperWidth = w;
            s.lPaperHeight = h;
          }
        }
        std::u16string rolls = cvxui::CurrentOption(p, u"NumberofRolls");
        // An empty roll count is treated like "1", so only an explicit different value marks the
        // printer as having more than one roll.
        s.dwSingleRoll = !rolls.empty() && !cvxui::SameText(rolls, u"1") ? 0 : 1;
        fResult = m_pAlertSource->BCheckMediaAndAlerts(&s);
        if (fResult) {
          fResult = BPushAlertsToListeners(&s);
          // Counted only after the check has succeeded. An unreachable printer leaves the counter
          // at 0, and the next automatic refresh asks the device again.
          if (fAutomatic) m_cAutoRefresh++;
        }
      }
    }
    if (pInfo != nullptr) LocalFree(pInfo);
  }
  // Reached on every path that changed the cursor, since the one early return comes before the
  // change. A return added in between would leave the wait cursor showing.
  SetCursor(hPrevious);
  return fResult;
}

// Id 6516 compares the page with the width of the rolls; the other ids compare the loaded media
// with the job's media type. An empty result means that no line is shown for the alert.
std::vector<std::u16string> CCVOemUI::RollAlertTexts(const CCVBidiMediaStatus& status, int id,
                                                     const std::u16string& format, const CVTEXTLOADER& load) {
  std::vector<std::u16string> texts;
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr) return texts;
  const std::vector<std::u16string> rolls = cvxui::InstalledSlots(m_UIContext);
  // The automatic sources the loaded-media check knows: the printer's own
  // choice and the driver's choice by form leave the roll to the printer.
  const bool fAutoSelect = cvxui::SameText(status.sourceKeyword, u"PrinterAutoSelect") ||
                           cvxui::SameText(status.sourceKeyword, u"FORMSOURCE") ||
                           cvxui::SameText(status.sourceKeyword, u"*UseFormTrayTable");
  auto goesTo = [&](const std::u16string& roll) { return cvxui::SameText(roll, status.sourceKeyword.c_str()); };
  auto isManualFeed = [](const std::u16string& roll) { return cvxui::SameText(roll, u"ManualFeed"); };

  if (id != 6516) {
    // the loaded media against the job's media type
    const std::u16string media = cvxui::CurrentOption(p, u"MediaType");
    // A job that accepts any media has no mismatch to report, so the alert is dropped without a
    // line.
    if (media == u"ANY") return texts;
    std::u16string mediaName = media;
    LPWSTR pszName = nullptr;
    if (m_UIContext.IGetOptionDisplayNameEx(p, u"MediaType", media.c_str(), &pszName) == CV_OPT_OK &&
        pszName != nullptr)
      mediaName = pszName;
    if (pszName != nullptr) LocalFree(pszName);
    for (const std::u16string& roll : rolls) {
      std::u16string loaded;
      if (!cvxui::ReadDeviceText(p->hPrinter, roll + u"Name", &loaded) || cvxui::IsUnloadedText(m_UIContext, loaded))
        continue;
      // The first loaded roll that the job may use ends the search, while a manual feed adds a
      // line and lets it go on. With ManualFeed before the chosen roll, both get a line; after it,
      // ManualFeed is not reached.
      if (fAutoSelect || goesTo(roll)) {
        texts.push_back(SFormatAlert(format, {mediaName, loaded}));
        break;
      }
      if (isManualFeed(roll)) texts.push_back(SFormatAlert(format, {mediaName, loaded}));
    }
    // No roll names the loaded media (a printer of sheets has none): the
    // line names the media type the device reports for the tray it uses, so
    // that the mismatch the check found is not dropped.
    if (texts.empty()) texts.push_back(SFormatAlert(format, {mediaName, LoadedMediaName(status)}));
    return texts;
  }

  // the page against the width of each roll
  const PRIVATEDEVMODE* pState = m_UIContext.m_pUIState != nullptr ? m_UIContext.m_pUIState : &m_UIContext.m_UIState;
  LONG lWidth = status.lPaperWidth, lHeight = status.lPaperHeight;
  // With fitting, scaling, transverse or landscape the size in the status is used, which
  // BRefreshMediaStatus has already adjusted. Otherwise the current form is looked up again, and a
  // failed lookup yields no lines.
  if (!(pState->dwFitToOtherSize == 1 || pState->sScaling != 100 || pState->dwTransverse != 0 ||
        pState->sOrientation == DMORIENT_LANDSCAPE)) {
    CVPAPERTABLE table{m_SheetInfo.cPapers, m_SheetInfo.pwPaperIds, m_SheetInfo.pPaperSizes};
    if (p->pPublicDM == nullptr ||
        !m_UIContext.BGetPaperDimensions(p->pPublicDM->dmPaperSize, &lWidth, &lHeight, &table))
      return texts;
  }
  std::u16string unit;
  load(3333, &unit);
  // The optional trailing blank separates the number from the unit added after it. Page sizes come
  // in tenths of a millimetre, so 2159 / 254 gives "8.50 ".
  auto inches = [](double d, bool fTrailingBlank) {
    char sz[64];
    snprintf(sz, sizeof sz, fTrailingBlank ? "%.2f " : "%.2f", d);
    return std::u16string(sz, sz + strlen(sz));
  };
  const std::u16string pageWidth = inches(lWidth / 254.0, true) + unit;
  const std::u16string pageHeight = inches(lHeight / 254.0, true) + unit;
  std::u16string customText;
  load(5088, &customText);
  // The index matters as well as the name: the device values are numbered from 1 in the order of
  // the installed slots, so roll 0 reads TRAY1.
  for (size_t i = 0; i < rolls.size(); i++) {
    const std::u16string& roll = rolls[i];
    std::u16string widthText, customWidth;
    if (!cvxui::ReadDeviceText(p->hPrinter, roll + u"Width", &widthText) ||
        cvxui::IsUnloadedText(m_UIContext, widthText))
      continue;
    cvxui::ReadDeviceText(p->hPrinter, roll + u"CustomWidth", &customWidth);
    // The later sources replace the earlier ones: first the roll's own text, then the custom width
    // or the tray's number (17280 / 720 gives "24.00 "), and last the width of a form with that
    // name if the custom width is unknown.
    std::u16string shown = widthText;
    DWORD dw = 0;
    if (!customText.empty() && cvxui::SameText(widthText, customText.c_str()))
      shown = customWidth;
    else if (cvxui::ReadDeviceWord(p->hPrinter, cvxui::TrayValueName(u"TRAY%d-CUSTOM-MEDIA-WIDTH", (int)i + 1), &dw) &&
             dw != cvxui::kNoDeviceValue)
      shown = inches(dw / 720.0, true);
    double dFormWidth = 0, dFormHeight = 0;
    if (cvxui::IsUnknownText(m_UIContext, customWidth) &&
        BGetFormSizeInches(widthText.c_str(), &dFormWidth, &dFormHeight))
      shown = inches(dFormWidth, false);
    std::u16string rollFormat = format, heightArgument;
    // A manual feed has its own text, 6426, and supplies a height as fourth argument. For the
    // other rolls that argument is empty. If the text cannot be loaded, the roll gets no line.
    if (isManualFeed(roll)) {
      if (!load(6426, &rollFormat)) continue;
      std::u16string customHeight;
      cvxui::ReadDeviceText(p->hPrinter, roll + u"CustomHeight", &customHeight);
      heightArgument = customHeight + u" " + unit;
    }
    // Unlike the media comparison this does not stop at the first match, so under automatic
    // selection each roll with a known width gets a line.
    if (fAutoSelect || isManualFeed(roll) || goesTo(roll))
      texts.push_back(SFormatAlert(rollFormat, {pageWidth, pageHeight, u" " + shown, heightArgument}));
  }
  return texts;
}

// Turns the id reported by the device into a display name in two steps, id to keyword and keyword
// to name. If the second step fails the keyword itself is shown; if the first fails, the text for
// unknown media.
std::u16string CCVOemUI::LoadedMediaName(const CCVBidiMediaStatus& status) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  const std::u16string unknown = cvxui::LoadText(m_UIContext, 4920, u"Unknown");
  const std::u16string& id = status.loadedMediaType;
  // std::stoul throws on text without digits and on overflow, so the id must be 1 to 9 digits. The
  // largest, 999999999, still fits in a DWORD.
  if (p == nullptr || id.empty() || id.size() > 9 ||
      !std::all_of(id.begin(), id.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }))
    return unknown;
  WCHAR szKeyword[64] = {};
  const DWORD dwId = (DWORD)std::stoul(std::string(id.begin(), id.end()));
  if (!BAlertIdToMediaType(dwId, szKeyword, 64)) return unknown;
  std::u16string name = szKeyword;
  LPWSTR pszName = nullptr;
  if (m_UIContext.IGetOptionDisplayNameEx(p, u"MediaType", szKeyword, &pszName) == CV_OPT_OK && pszName != nullptr)
    name = pszName;
  if (pszName != nullptr) LocalFree(pszName);
  return name;
}

BOOL CCVOemUI::BGetFormSizeInches(LPCWSTR pszForm, double* pdWidth, double* pdHeight) {
  OEMCUIPPARAM* p = m_UIContext.m_pOEMUIParam;
  if (p == nullptr || pszForm == nullptr || *pszForm == 0 || pdWidth == nullptr || pdHeight == nullptr) return FALSE;
  std::u16string name = pszForm;
  DWORD cb = 0;
  // The first call is expected to fail and only reports the size needed. A size below FORM_INFO_1W
  // means the spooler does not know the form.
  GetFormW(p->hPrinter, name.data(), 1, nullptr, 0, &cb);
  if (cb < sizeof(FORM_INFO_1W)) return FALSE;
  std::vector<BYTE> buffer(cb);
  if (!GetFormW(p->hPrinter, name.data(), 1, buffer.data(), cb, &cb)) return FALSE;
  // The form sizes are in thousandths of a millimetre, so 215900 / 25400 gives 8.5 inches. pForm
  // points into the buffer and is valid only as long as it is.
  const auto* pForm = reinterpret_cast<const FORM_INFO_1W*>(buffer.data());
  *pdWidth = pForm->Size.cx / 25400.0;
  *pdHeight = pForm->Size.cy / 25400.0;
  return TRUE;
}

BOOL CCVOemUI::BDrawAlertButton(const DRAWITEMSTRUCT* pItem) {
  if (pItem == nullptr || pItem->hDC == nullptr) return FALSE;
  RECT rc = pItem->rcItem;
  const bool fPushed = (pItem->itemState & ODS_SELECTED) != 0;
  DrawFrameControl(pItem->hDC, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (fPushed ? DFCS_PUSHED : 0));
  if (m_hStatusBitmap != nullptr) {
    constexpr int kSide = 16;
    // Centres the 16-pixel picture: a button 24 wide puts it at 4, and at 5 while pressed so that
    // it moves with the frame. On a button smaller than the picture the offset is held at 0.
    int x = std::max(0, (int)(pItem->rcItem.right - pItem->rcItem.left - kSide) / 2);
    int y = std::max(0, (int)(pItem->rcItem.bottom - pItem->rcItem.top - kSide) / 2);
    if (fPushed) {
      x++;
      y++;
    }
    HDC hMem = CreateCompatibleDC(pItem->hDC);
    if (hMem != nullptr) {
      HGDIOBJ hOld = SelectObject(hMem, m_hStatusBitmap);
      // Magenta pixels of the bitmap are left out, so the button face shows through. The old
      // bitmap is selected back before the DC is deleted, which leaves m_hStatusBitmap free for
      // the next drawing.
      TransparentBlt(pItem->hDC, pItem->rcItem.left + x, pItem->rcItem.top + y, kSide, kSide, hMem, 0, 0, kSide, kSide,
                     RGB(255, 0, 255));
      SelectObject(hMem, hOld);
      DeleteDC(hMem);
    }
  }
  return TRUE;
}

BOOL CCVOemUI::BPushAlertsToListeners(CCVBidiMediaStatus* pStatus) {
  if (pStatus == nullptr) return FALSE;
  // No slots means nothing to report: the strips are hidden, and this counts as success.
  if (pStatus->slots.Size() == 0) {
    for (CCVStatusAlertSink* pSink : m_Listeners) pSink->VShow(FALSE);
    return TRUE;
  }
  // Gives the text helpers access to the string module without tying them to the plug-in object.
  // On failure the target text is left untouched.
  CVTEXTLOADER load = [&](int id, std::u16string* pText) {
    WCHAR sz[1024] = {};
    if (!m_UIContext.BLoadString((UINT)id, sz)) return false;
    *pText = sz;
    return true;
  };
  BOOL fOk = TRUE;
  for (CCVStatusAlertSink* pSink : m_Listeners) {
    pSink->VShow(TRUE);
    // Old lines are removed before the new ones are added, so pushing the same stored status again
    // does not double them.
    pSink->VClearAlerts();
    for (size_t i = 0; i < pStatus->slots.Size(); i++) {
      const CVALERTSLOT& slot = pStatus->slots[i];
      const int iSeverity = ISeverityOfSlotKind(slot.dwKind);
      auto add = [&](const std::u16string& text, LPCWSTR pszLink) {
        // A refused line turns the overall result to FALSE but does not stop the others, so the
        // remaining lines and sinks are still served.
        if (!pSink->BAddAlert(iSeverity, text, pszLink)) fOk = FALSE;
      };
      // The number of ids decides the form of the line: several are joined into the text of the
      // last one, a single one is handled below, and an empty slot is skipped.
      if (slot.ids.size() > 1) {
        add(SJoinedSlotText(slot.ids, load), slot.pszLink);
        continue;
      }
      if (slot.ids.size() != 1) continue;
      const int id = slot.ids[0];
      // Ids below 1 name no string. The one for an unreachable device gets a fixed text without a
      // link, and the rest are passed over.
      if (id < 1) {
        if (id == CV_ALERT_ID_UNREACHABLE)
          add(u"Status and Service unavailable.  Device may be offline or unreachable at this time.", nullptr);
        continue;
      }
      std::u16string format, argument;
      if (!load(id, &format)) continue;
      if (id == 6418 || id == 6967 || id == 6516) {
        // one line per installed roll the job may go to
        for (const std::u16string& text : RollAlertTexts(*pStatus, id, format, load)) add(text, slot.pszLink);
        continue;
      }
      if (!load(6977, &argument)) continue;
      // The same argument is given twice, so a text with one %s or two is filled either way.
      add(SFormatAlert(format, {argument, argument}), slot.pszLink);
    }
  }
  return fOk;
}
