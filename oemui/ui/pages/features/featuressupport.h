// What the Features page's group files share: the objects of the page's
// parameter block and a few list chores. The option reads, selections and
// control chores of the layout pages (finishingsupport.h) serve here too.
#pragma once

#include <string>
#include <vector>

#include "common/formstore.h"
#include "common/optionaccess.h"
#include "oemui/ui/core/coreutil.h"
#include "oemui/ui/core/oemui.h"
#include "oemui/ui/core/uicontext.h"
#include "oemui/ui/pages/features/featureslists.h"
#include "oemui/ui/pages/layout/finishingsupport.h"
#include "oemui/ui/xml/xmlrules.h"

namespace cvxfeat {

// the layout pages' option and control chores
using cvxfin::Check;
using cvxfin::Checked;
using cvxfin::ComboCount;
using cvxfin::ComboSel;
using cvxfin::ComboSet;
using cvxfin::Enable;
using cvxfin::HasItem;
using cvxfin::OptIs;
using cvxfin::Readable;
using cvxfin::Show;
using cvxfin::ShowEnable;

// The parameter block: page, UI context, sketch, sheet paper table, XML
// rules, plug-in object.
inline CCVUIContext* FtCtx(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVUIContext*>(p->apv[1]) : nullptr; }
inline CVSHEETINFO* FtInfo(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CVSHEETINFO*>(p->apv[3]) : nullptr; }
inline CCVXmlRules* FtRules(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVXmlRules*>(p->apv[4]) : nullptr; }
inline CCVOemUI* FtPlugin(CVPAGEPARAMS* p) { return p != nullptr ? static_cast<CCVOemUI*>(p->apv[5]) : nullptr; }
inline OEMCUIPPARAM* FtParam(CVPAGEPARAMS* p) {
  CCVUIContext* c = FtCtx(p);
  return c != nullptr ? c->m_pOEMUIParam : nullptr;
}
inline bool FtUsable(CVPAGEPARAMS* p) { return FtCtx(p) != nullptr && FtParam(p) != nullptr; }
inline CCVFinishingTab* FtFinishing(CVPAGEPARAMS* p) {
  CCVOemUI* pPlugin = FtPlugin(p);
  return pPlugin != nullptr ? pPlugin->m_pFinishingTab : nullptr;
}
// The print-path mode of the working private DEVMODE (1 no page layout, 2
// the system print processor, 3 the package's).
inline DWORD FtPathMode(CVPAGEPARAMS* p) {
  PRIVATEDEVMODE* w = FtCtx(p)->PWorkDevmode();
  return w != nullptr ? w->dwEMFLevel : 3;
}
inline LPCWSTR FtSizeFeature(CVPAGEPARAMS* p) {
  return FtCtx(p)->m_dwPDLType == CV_PDL_PS ? u"PageSize" : u"PaperSize";
}

// A printer that prints directly (no spooling), large-format and of
// CV-GL/2, sends a job in 24-bit bitmap mode as it stands: such a job prints
// at actual size. 1 when "CVSendJobAsBitmap" reads "VelvetMode24bpp", 0 for
// its other modes, -1 where the rule does not apply (another printer, or the
// mode cannot be read).
inline int FtDirectBitmapMode(CVPAGEPARAMS* p, const PRIVATEDEVMODE* pdm) {
  CCVUIContext* c = FtCtx(p);
  CVSHEETINFO* pInfo = FtInfo(p);
  if (c == nullptr || pInfo == nullptr || pdm == nullptr || (pInfo->dwAttributes & PRINTER_ATTRIBUTE_DIRECT) == 0 ||
      !c->BIsWidebedPrinter() || pdm->dwPDLType != CV_PDL_CVGL2 || !c->BHasCurrentOption(u"CVSendJobAsBitmap"))
    return -1;
  return cvxui::SameText(c->SCurrentOption(u"CVSendJobAsBitmap"), u"VelvetMode24bpp") ? 1 : 0;
}

inline int FtOptionCount(const OPTITEM* pItem) {
  return pItem != nullptr && pItem->pOptType != nullptr ? pItem->pOptType->Count : 0;
}
inline bool FtVisible(const OPTITEM* pItem, int i) {
  return PszOptionText(pItem, i) != nullptr &&
         (pItem->pOptType->pOptParam[i].Flags & (OPTPF_HIDE | OPTPF_OVERLAY_WARNING_ICON)) == 0;
}

inline int FtFindExact(HWND hCombo, LPCWSTR psz) {
  if (hCombo == nullptr || psz == nullptr) return -1;
  LRESULT i = SendMessageW(hCombo, CB_FINDSTRINGEXACT, (WPARAM)-1, reinterpret_cast<LPARAM>(psz));
  return i == CB_ERR ? -1 : (int)i;
}

// Selects an option of a driver item directly, as a person's choice: the
// option's constraint mark is lifted for the core's update and put back.
inline void FtCommit(OEMCUIPPARAM* p, OPTITEM* pItem, LONG lSel, LONG lPrevious) {
  if (p == nullptr || pItem == nullptr || pItem->pOptType == nullptr || lSel < 0 || lSel >= pItem->pOptType->Count)
    return;
  pItem->Sel = lSel;
  pItem->Flags |= OPTIF_CHANGED;
  OPTPARAM& op = pItem->pOptType->pOptParam[lSel];
  const BYTE bMark = op.Flags & OPTPF_OVERLAY_WARNING_ICON;
  op.Flags &= ~OPTPF_OVERLAY_WARNING_ICON;
  if (p->poemuiobj != nullptr && p->poemuiobj->pOemUIProcs != nullptr &&
      p->poemuiobj->pOemUIProcs->DrvUpdateUISetting != nullptr)
    p->poemuiobj->pOemUIProcs->DrvUpdateUISetting(p->poemuiobj, pItem, (DWORD)lPrevious, OEMCUIP_DOCPROP);
  op.Flags |= bMark;
}

// A copy of a form's name (LocalAlloc'd) when its size lies within the
// custom-size limits; null outside them or without memory.
inline LPWSTR PszFormNameWithin(const CVFORMENTRY& form, const CVCUSTOMSIZELIMITS& limits) {
  if (form.Size.cx < limits.iMinWidth || form.Size.cx > limits.iMaxWidth || form.Size.cy < limits.iMinLength ||
      form.Size.cy > limits.iMaxLength)
    return nullptr;
  const size_t cch = std::char_traits<char16_t>::length(form.szName) + 1;
  auto* psz = static_cast<LPWSTR>(LocalAlloc(LPTR, sizeof(WCHAR) * cch));
  if (psz != nullptr) lstrcpynW(psz, form.szName, (int)cch);
  return psz;
}

}  // namespace cvxfeat
