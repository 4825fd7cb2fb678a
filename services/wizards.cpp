// The maintenance wizards: modal step dialogs owned by the page window,
// with the maintenance jobs sent between the steps.
#include <cstring>

#include "common/exceptions.h"
#include "common/optionaccess.h"
#include "services/services.h"

namespace {

// No child control in these tables has id 0, so 0 is free to stand for the dialog window itself,
// which ApplyTexts uses directly instead of calling GetDlgItem.
constexpr int kCaption = 0;  // the dialog's own title

// One row sets one text: within step iStep, control iControl gets string uString, or pszText when
// that string cannot be loaded. A control may have rows under several steps, as 216 does, because
// a step is matched before its control.
struct StepText {
  int iStep;
  int iControl;
  UINT uString;
  const char16_t* pszText;
};

// The texts each step sets at WM_INITDIALOG; the built-in English text is
// used when the string module lacks the string.
const StepText kStepTexts[] = {
    {227, kCaption, 173, u"Calibrate the Device"},
    {229, kCaption, 38, u"Align Print Cartridges"},
    {229, 223, 47, u"A page is printing with two aligned patterns: a square and a cross.  The lines in these patterns should be straight, like the example on the left."},
    {229, 224, 48, u"If the patterns look like the example on the left, click Done.  Otherwise click Align to repeat the alignment."},
    {229, 226, 41, u"&Align"},
    {456, kCaption, 173, u"Calibrate the Device"},
    {456, 397, 179, u"A page is printing as a part of calibration process. When the page has finished printing, device calibration is complete."},
    {456, 226, 41, u"A&lign"},
    {230, kCaption, 146, u"Clean Print Cartridges"},
    {230, 214, 59, u"If your document looks similar to the example on the left, the print cartridges need to be cleaned.  This takes about 2 minutes and uses 1 sheet of paper."},
    {230, 215, 60, u"Click Clean to clean the print cartridges now."},
    {230, 216, 152, u"C&lean"},
    {236, kCaption, 146, u"Clean Print Cartridges"},
    {236, 237, 65, u"A page is printing that shows the results of the intermediate clean."},
    {236, 238, 66, u"Examine the text and color boxes.  If the print quality looks good, click Done. Otherwise, click Prime to prime the print cartridges."},
    {236, 239, 67, u"Priming uses a lot of ink.  Unless the print cartridges are new, do not proceed with the Prime."},
    {236, 240, 68, u"This takes about two minutes and uses one sheet of paper."},
    {236, 216, 152, u"C&lean"},
    {222, kCaption, 146, u"Clean Print Cartridges"},
    {222, 342, 69, u"If your printed output is streaked like the example on the left, the printheads need to be cleaned.  This takes about one minute and uses one sheet of paper."},
    {222, 343, 70, u"Click Clean to clean the printheads now."},
    {222, 216, 152, u"C&lean"},
    {220, kCaption, 146, u"Clean Print Cartridges"},
    {220, 344, 55, u"A page is printing that shows the results of the initial cleaning."},
    {220, 345, 56, u"If the print quality looks good, click Done."},
    {220, 346, 57, u"Otherwise, click Intermediate Clean to do a more thorough cleaning.  This takes about one minute and uses one sheet of paper."},
    {220, 216, 58, u"Intermediate C&lean"},
    {221, kCaption, 146, u"Clean Print Cartridges"},
    {221, 348, 62, u"A page is printing that shows the results of the intermediate cleaning."},
    {221, 349, 63, u"If the print quality looks good, click Done."},
    {221, 350, 64, u"Otherwise, click Prime to prime the printheads. This takes about two minutes, uses one sheet of paper, and uses a lot of ink."},
    {219, kCaption, 146, u"Clean Print Cartridges"},
    {219, 354, 51, u"A page is printing that shows the results of the priming."},
    {219, 351, 52, u"If the print quality looks good, click Done."},
    {219, 352, 53, u"Otherwise, click Clean Again to clean the printheads again.  If this does not fix the problem, replace the printheads."},
    {219, 200, 54, u"&Clean Again"},
    {289, kCaption, 38, u"Align Print Cartridges"},
    {289, 362, 77, u"Specify the type of print cartridges installed in your printer"},
    {289, 200, 21, u"Con&tinue"},
    {440, kCaption, 228, u"Print Configuration Page"},
    {440, 379, 229, u"Print a configuration page to obtain hardware and firmware information about the device. Information on network settings may also be shown if the device is connected to the network"},
    {440, 380, 230, u"Click Print Page to print the configuration page.."},
    {440, 381, 160, u"&Print Page"},
};

// Step 227 depends on the alignment kind.
const StepText kAlignManual[] = {
    {227, 217, 39, u"This procedure aligns the printheads to give you the best possible print quality.."},
    {227, 219, 40, u"Click Align to align the printheads now.  This takes about one minute and uses two sheets of paper."},
    {227, 226, 41, u"A&lign"},
};
// Both alignment tables put their button text on control 226, so the step ends with the same
// result whichever kind is shown and the sequences need not know the kind. Only this table has a
// text for control 218.
const StepText kAlignAutomatic[] = {
    {227, 217, 176, u"This procedure calibrates the Device to give you the best possible print quality."},
    {227, 218, 178, u"Click Calibrate to Calibrate the device now.  This takes about two minute and uses one sheets of paper."},
    {227, 219, 177, u"Your device does an automatic calibration when a print cartridge is installed.If you notice misalignment, however ,you should calibrate the device"},
    {227, 226, 174, u"C&alibrate"},
};
// These rows use step 0, which no dialog has, and StepDlgProc asks for them explicitly in each
// step. Dialogs lacking one of the buttons are no problem, as ApplyTexts passes over controls it
// cannot find.
const StepText kCommonTexts[] = {
    {0, 2, 42, u"&Cancel"},
    {0, 241, 154, u"P&rime"},
    {0, 225, 49, u"&Done"},
};

// Start values for m_aiAlign, one per set. They lie far outside what AlignButtonValue can produce
// (-60 to 60, or -30 to 30 in the last set), so an entry still equal to its start value means that
// no button of that set was clicked. The last two are equal, which does no harm because each set
// is compared with its own entry.
constexpr int kSetNotChosen[4] = {0xFFFFFE, 0xFFFFFF, 0xFFFFFA, 0xFFFFFA};

// Scans the whole table and applies the rows of iStep in table order, so the rows of a step need
// not stand together. A later row for the same control would replace an earlier one.
void ApplyTexts(CCVServicesPage* pPage, HWND hwnd, const StepText* pTexts, size_t c, int iStep) {
  for (size_t i = 0; i < c; ++i) {
    if (pTexts[i].iStep != iStep) continue;
    HWND hwndTarget = pTexts[i].iControl == kCaption ? hwnd : GetDlgItem(hwnd, pTexts[i].iControl);
    if (hwndTarget != nullptr) pPage->VSetDlgItemString(pTexts[i].uString, hwndTarget, pTexts[i].pszText);
  }
}

// The value a radio button of the four-set dialog stores, and its set.
bool AlignButtonValue(int id, int* piSet, int* piValue, int* piFirst, int* piLast) {
  // Each set has eleven consecutive ids, and the middle one stores 0. In the first set 244 gives
  // (244 - 249) * 12 = -60 and 254 gives 60; the fourth set moves in steps of 6, so 277 gives -30
  // and 287 gives 30. The first and last id go back to the caller for CheckRadioButton. For an id
  // outside the four ranges the outputs stay untouched.
  if (id >= 244 && id <= 254) *piSet = 0, *piValue = (id - 249) * 12, *piFirst = 244, *piLast = 254;
  else if (id >= 255 && id <= 265) *piSet = 1, *piValue = (id - 260) * 12, *piFirst = 255, *piLast = 265;
  else if (id >= 266 && id <= 276) *piSet = 2, *piValue = (id - 271) * 12, *piFirst = 266, *piLast = 276;
  else if (id >= 277 && id <= 287) *piSet = 3, *piValue = (id - 282) * 6, *piFirst = 277, *piLast = 287;
  else return false;
  return true;
}

// The two results that stop a sequence at once. Any other result is the id of the button that
// closed the step, and the sequence decides by it where to go next.
bool Ends(int r) { return r == IDCANCEL || r == kWizardFailed; }

}  // namespace

// Loads the string into a local buffer and falls back to pszText, or to an empty text if that is
// null. Either way the text is cut to 255 characters and a terminator. With a null hwnd nothing is
// set, and the result is 1 in every case.
int CCVServicesPage::VSetDlgItemString(UINT uId, HWND hwnd, LPCWSTR pszText) {
  WCHAR sz[256] = {};
  if (m_pComponent == nullptr || m_pComponent->ILoadString(uId, sz, 255) == 0)
    lstrcpynW(sz, pszText != nullptr ? pszText : u"", 256);
  if (hwnd != nullptr) SetWindowTextW(hwnd, sz);
  return 1;
}

// There is no built-in text to fall back on here, unlike in VSetDlgItemString: if the caption or
// the text cannot be loaded, no box appears and the result is kWizardFailed. Otherwise the caller
// gets the button id from MessageBoxW.
int CCVServicesPage::IMessageBox(UINT uCaption, UINT uText, UINT uStyle, HWND hwndOwner) {
  try {
    WCHAR szCaption[255] = {}, szText[255] = {};
    if (m_pComponent == nullptr || m_pComponent->ILoadString(uCaption, szCaption, 255) == 0 ||
        m_pComponent->ILoadString(uText, szText, 255) == 0)
      return kWizardFailed;
    return MessageBoxW(hwndOwner, szText, szCaption, uStyle);
  } catch (...) {
    return kWizardFailed;
  }
}

// Turns the answer into "0 means go on", so that callers can write if (int r = IWarningStep(...))
// return r. Pressing OK therefore gives 0, while a cancelled or failed box passes its own result
// through and stops the wizard.
int CCVServicesPage::IWarningStep(HWND hwndOwner) {
  if (!m_fWarnFirst) return 0;
  int r = IMessageBox(155, 85, MB_OK | MB_ICONWARNING, hwndOwner);
  return Ends(r) ? r : 0;
}

// Shows one modal step and returns the value its procedure gave to EndDialog, normally a button
// id. A missing template or procedure gives IDCANCEL, so the sequences treat it like a cancel by
// the user; an invalid page or an exception gives kWizardFailed.
int CCVServicesPage::IRunStepDialog(HWND hwndOwner, UINT uTemplate, DLGPROC pfnProc) {
  try {
    if (!BIsValid()) return kWizardFailed;
    const void* pTemplate = m_pComponent->PLoadDialogTemplate(uTemplate);
    if (pTemplate == nullptr || pfnProc == nullptr) return IDCANCEL;
    // The window does not exist yet, so the page is entered without a handle. PGetStepDialogPage
    // supplies the handle at WM_INITDIALOG, and later messages find the page through it.
    if (!BSetStepDialog(this, nullptr, FALSE)) return kWizardFailed;
    return static_cast<int>(DialogBoxIndirectParamW(m_hServices, pTemplate, hwndOwner, pfnProc,
                                                    reinterpret_cast<LPARAM>(this)));
  } catch (...) {
    return kWizardFailed;
  }
}

// The step number is also the id of the left-to-right template. With m_fRightToLeft set, step 227
// of the align wizard loads template 400 but is still step 227 for its texts, picture and buttons.
// m_iCurrentStep must be set before the dialog opens, because StepDlgProc already reads it in
// WM_INITDIALOG.
int CCVServicesPage::IRunStep(HWND hwndOwner, int iStep, UINT uRtl, DLGPROC pfnProc) {
  m_iCurrentStep = iStep;
  return IRunStepDialog(hwndOwner, m_fRightToLeft ? uRtl : static_cast<UINT>(iStep), pfnProc);
}

// Only WM_INITDIALOG carries the page in lParam; at that point the handle is recorded, and other
// messages look the page up by handle. A message for a handle without an entry, such as one sent
// before WM_INITDIALOG, gives null, and the procedure then answers FALSE.
CCVServicesPage* PGetStepDialogPage(HWND hwnd, UINT uMsg, WPARAM, LPARAM lParam) {
  try {
    if (uMsg == WM_INITDIALOG) {
      auto* pPage = reinterpret_cast<CCVServicesPage*>(lParam);
      // One step dialog per page at a time.
      if (pPage == nullptr || !pPage->BIsValid() || !BSetStepDialog(pPage, hwnd, TRUE)) {
        // Ending the dialog during WM_INITDIALOG closes it before it is shown, and the running
        // sequence sees IDCANCEL.
        EndDialog(hwnd, IDCANCEL);
        return nullptr;
      }
    }
    CVSERVICEPAGEENTRY* pEntry = PFindPageByStepDialog(hwnd);
    return pEntry != nullptr ? pEntry->pPage : nullptr;
  } catch (...) {
    EndDialog(hwnd, IDCANCEL);
    return nullptr;
  }
}

// Windows calls a plain function, so each generated procedure finds its page and forwards the
// message to the member function of the same number. FALSE for an unknown page leaves the message
// to the dialog manager's default handling.
#define CVX_STEP_PROC(n)                                                             \
  INT_PTR CALLBACK StepDlgProc##n(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) { \
    CCVServicesPage* pPage = PGetStepDialogPage(hwnd, uMsg, wParam, lParam);         \
    return pPage != nullptr ? pPage->IStepProc##n(hwnd, uMsg, wParam, lParam) : FALSE; \
  }
CVX_STEP_PROC(1)
CVX_STEP_PROC(2)
CVX_STEP_PROC(3)
CVX_STEP_PROC(4)
CVX_STEP_PROC(5)
#undef CVX_STEP_PROC

BOOL CCVServicesPage::IStepProc1(HWND h, UINT m, WPARAM w, LPARAM l) { return StepDlgProc(h, m, w, l); }
// Procedures 1, 3, 4 and 5 share StepDlgProc, which tells the steps apart by m_iCurrentStep and
// not by the procedure's number. Giving a sequence another of these four numbers would not change
// its behaviour as long as they all forward here.
BOOL CCVServicesPage::IStepProc3(HWND h, UINT m, WPARAM w, LPARAM l) { return StepDlgProc(h, m, w, l); }
BOOL CCVServicesPage::IStepProc4(HWND h, UINT m, WPARAM w, LPARAM l) { return StepDlgProc(h, m, w, l); }
BOOL CCVServicesPage::IStepProc5(HWND h, UINT m, WPARAM w, LPARAM l) { return StepDlgProc(h, m, w, l); }
BOOL CCVServicesPage::BNoService(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
BOOL CCVServicesPage::BNoService2(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Serves all steps except the one with the four pattern sets. It sets the texts, paints the
// picture and closes the dialog with the id of the clicked button, which becomes the result of
// IRunStep. It keeps no state of its own beyond the page's members.
BOOL CCVServicesPage::StepDlgProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM) {
  try {
    if (!BIsValid()) {
      EndDialog(hwnd, IDCANCEL);
      return FALSE;
    }
    switch (uMsg) {
      case WM_INITDIALOG:
        ApplyTexts(this, hwnd, kStepTexts, std::size(kStepTexts), m_iCurrentStep);
        // For this step kStepTexts holds the caption only; the rest comes from one of the two
        // alignment tables. Any kind other than "AutomaticAlign", compared without regard to case,
        // gets the manual texts.
        if (m_iCurrentStep == 227) {
          if (lstrcmpiW(m_szAlignKind, u"AutomaticAlign") == 0)
            ApplyTexts(this, hwnd, kAlignAutomatic, std::size(kAlignAutomatic), 227);
          else
            ApplyTexts(this, hwnd, kAlignManual, std::size(kAlignManual), 227);
        }
        ApplyTexts(this, hwnd, kCommonTexts, std::size(kCommonTexts), 0);
        if (m_iCurrentStep == 289) VFillCartridgeCombo(hwnd);
        return FALSE;
      case WM_PAINT: {
        // The step's picture; right-to-left steps (their own templates,
        // all but 456) show it mirrored.
        static const struct {
          int iStep;
          UINT uBitmap;
        } kPictures[] = {{227, 282}, {229, 279}, {456, 260}, {230, 281}, {222, 281},
                         {220, 256}, {221, 256}, {219, 256}, {440, 259}, {459, 267}};
        // Step 456 is opened with template 456 in both reading directions, so its picture must not
        // be mirrored even when m_fRightToLeft is set.
        const bool fTwin = m_fRightToLeft != 0 && m_iCurrentStep != 456;
        PAINTSTRUCT ps;
        // BeginPaint and EndPaint also run for steps that have no row above, such as 236 and 289,
        // so that their update region is validated just the same.
        HDC hdc = BeginPaint(hwnd, &ps);
        for (const auto& p : kPictures) {
          if (p.iStep != m_iCurrentStep) continue;
          VPaintStepBitmap(hwnd, hdc, fTwin, p.uBitmap, 903, m_Common.m_hOptionalModule);
          break;
        }
        EndPaint(hwnd, &ps);
        return FALSE;
      }
      case WM_NOTIFY:
        return TRUE;
      case WM_COMMAND: {
        // The high word is the notification code, so messages such as a selection change in the
        // cartridge combo stop here. The Esc key still gets through, as the dialog manager sends
        // it as a click on IDCANCEL.
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        int id = LOWORD(wParam);
        switch (id) {
          case IDCANCEL:
          case 200:
          case 216:
          case 225:
          case 226:
          case 241:
            // The selection has to be read while the combo still exists; once the dialog has
            // closed, only m_iCartridgeCode is left of it.
            if (m_iCurrentStep == 289) m_iCartridgeCode = IApplyCartridgeCombo(hwnd);
            EndDialog(hwnd, id);
            break;
          // This button only sets the request flag and leaves the dialog open, whereas 362 clears
          // the flag and closes the step.
          case 358:
            m_fAlignPageRequested = 1;
            BTrue();
            break;
          case 362:
            m_fAlignPageRequested = 0;
            EndDialog(hwnd, 362);
            break;
          case 381:
            EndDialog(hwnd, 381);
            break;
          default:
            break;
        }
        return FALSE;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    EndDialog(hwnd, IDCANCEL);
    return FALSE;
  }
}

// The step with the four pattern sets. It keeps the choices in m_aiAlign as they are clicked and
// closes with 200 only when each set has one. It does not depend on m_iCurrentStep, since its
// texts and ids are all its own.
BOOL CCVDeviceServicesPage::IStepProc2(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM) {
  try {
    switch (uMsg) {
      case WM_INITDIALOG: {
        VSetDlgItemString(38, hwnd, u"*Align Print Cartridges");
        const struct {
          int id;
          UINT uString;
          const char16_t* psz;
        } texts[] = {
            {307, 96, u"*A page is printing with four sets of alignment patterns."},
            {308, 97, u"*Examine the page and select the best aligned pattern in each set, then click Continue."},
            {303, 98, u"* Select the best aligned pattern in set A"},
            {304, 110, u"* Select the best aligned pattern in set B"},
            {305, 122, u"* Select the best aligned pattern in set C"},
            {306, 134, u"* Select the best aligned pattern in set D"},
            {200, 46, u"*C&ontinue"},
            {IDCANCEL, 42, u"*&Cancel"},
        };
        for (const auto& t : texts)
          if (HWND h = GetDlgItem(hwnd, t.id)) VSetDlgItemString(t.uString, h, t.psz);
        // Reset on each opening, so when the alignment is repeated the user has to choose in all
        // four sets again and no earlier choice is taken over unseen.
        for (int i = 0; i < 4; ++i) m_aiAlign[i] = kSetNotChosen[i];
        return FALSE;
      }
      case WM_NOTIFY:
        return TRUE;
      case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED) return FALSE;
        int id = LOWORD(wParam), iSet = 0, iValue = 0, iFirst = 0, iLast = 0;
        if (AlignButtonValue(id, &iSet, &iValue, &iFirst, &iLast)) {
          // Checks the clicked button and clears the others from iFirst to iLast. The range covers
          // one set only, so the choices in the other three stay as they are.
          CheckRadioButton(hwnd, iFirst, iLast, id);
          m_aiAlign[iSet] = iValue;
          return TRUE;
        }
        if (id == 200) {
          bool fAll = true;
          // With the first three sets chosen and the fourth not, m_aiAlign[3] still holds
          // 0xFFFFFA. fAll is then false, the message box appears and the dialog stays open for
          // the missing choice.
          for (int i = 0; i < 4; ++i) fAll = fAll && m_aiAlign[i] != kSetNotChosen[i];
          if (!fAll) IMessageBox(155, 86, MB_OK | MB_ICONWARNING, hwnd);
          else EndDialog(hwnd, 200);
          return TRUE;
        }
        if (id == IDCANCEL) {
          EndDialog(hwnd, IDCANCEL);
          return TRUE;
        }
        // Id 9 is reported as handled although nothing is done for it; other clicks are left to
        // the default handling.
        return id == 9;
      }
      default:
        return FALSE;
    }
  } catch (...) {
    EndDialog(hwnd, IDCANCEL);
    return FALSE;
  }
}

// ---- the sequences

int CCVDeviceServicesPage::BRunAlignWizard(HWND hwndOwner) {
  try {
    if (int r = IWarningStep(hwndOwner)) return r;
    // Each round shows step 227, sends the job and shows step 456. Button 226 in step 456 starts a
    // new round, which sends the job again; any other result goes to the caller.
    for (;;) {
      int r = IRunStep(hwndOwner, 227, 400, StepDlgProc1);
      if (Ends(r)) return r;
      if (BSendCommandStream(14, 149) != TRUE) return kWizardFailed;
      // Set by hand because IRunStep is bypassed here: it would choose between two templates, and
      // this step has just one.
      m_iCurrentStep = 456;
      r = IRunStepDialog(hwndOwner, 456, StepDlgProc3);
      if (r != 226) return r;
    }
  } catch (...) {
    return kWizardFailed;
  }
}

int CCVDeviceServicesPage::BRunCleanWizard(HWND hwndOwner) {
  try {
    BReadCleaningFiles();
    if (int r = IWarningStep(hwndOwner)) return r;
    // One round climbs through up to three levels: step 222, level 0, step 220; with 216 level 1
    // and step 221; with 241 level 2 and step 219. The job goes out before the step that follows
    // it, whose text says that a page is printing. Button 225 ends the wizard at any of the later
    // steps.
    for (;;) {
      int r = IRunStep(hwndOwner, 222, 406, StepDlgProc4);
      if (Ends(r)) return r;
      if (!BSendCleanLevel(0)) return kWizardFailed;
      r = IRunStep(hwndOwner, 220, 404, StepDlgProc5);
      if (r == 225 || Ends(r)) return r;
      if (r == 216) {
        if (!BSendCleanLevel(1)) return kWizardFailed;
        r = IRunStep(hwndOwner, 221, 405, StepDlgProc5);
        if (r == 225 || Ends(r)) return r;
        if (r == 241) {
          if (!BSendCleanLevel(2)) return kWizardFailed;
          r = IRunStep(hwndOwner, 219, 403, StepDlgProc5);
          if (r == 225 || Ends(r)) return r;
          // Clean Again goes back to step 222 and level 0, without repeating the warning at the
          // start.
          if (r == 200) continue;
        }
      }
      if (int w = IWarningStep(hwndOwner)) return w;
      return r;
    }
  } catch (...) {
    return kWizardFailed;
  }
}

int CCVServicesPage::BRunConfigPageWizard(HWND hwndOwner) {
  try {
    if (int r = IWarningStep(hwndOwner)) return r;
    int r = IRunStep(hwndOwner, 440, 442, StepDlgProc4);
    // The job is sent for any result that does not end the wizard. The caller gets the button id,
    // 381 for Print Page, and not the outcome of the sending.
    if (!Ends(r)) BSendCommandStream(17, 227);
    return r;
  } catch (...) {
    return kWizardFailed;
  }
}

int CCVServicesPage::BRunColorCalibration(HWND) { return 0; }

int CCVServicesPage::BRunAlignWizard(HWND hwndOwner) {
  try {
    if (int r = IWarningStep(hwndOwner)) return r;
    int r = IRunStep(hwndOwner, 227, 400, StepDlgProc1);
    if (Ends(r)) return r;
    if (BSendStream12() != TRUE) return kWizardFailed;
    // The first job is sent once, before the loop. Button 226 in step 229 therefore returns to the
    // choice of patterns in step 228, not to step 227.
    for (;;) {
      r = IRunStep(hwndOwner, 228, 401, StepDlgProc2);
      if (Ends(r)) return r;
      // The order matters: the second job is sent only after BSelections has returned TRUE.
      if (BSelections() != TRUE || BSendStream13() != TRUE) return kWizardFailed;
      r = IRunStep(hwndOwner, 229, 402, StepDlgProc3);
      if (r != 226) return r;
    }
  } catch (...) {
    return kWizardFailed;
  }
}

int CCVServicesPage::BRunCleanWizard(HWND hwndOwner) {
  try {
    if (int r = IWarningStep(hwndOwner)) return r;
    for (;;) {
      int r = IRunStep(hwndOwner, 230, 410, StepDlgProc4);
      if (Ends(r)) return r;
      if (!BSendStream2()) return kWizardFailed;
      r = IRunStep(hwndOwner, 236, 411, StepDlgProc5);
      if (r == 225 || Ends(r)) return r;
      // With priming not offered, button 200 starts over at step 230. Going on to the priming job
      // takes both button 241 and m_fPrimingOffered equal to 1; every other combination returns
      // the button id as it is.
      if (r == 200 && m_fPrimingOffered == 0) continue;
      if (r != 241 || m_fPrimingOffered != 1) return r;
      if (int w = IWarningStep(hwndOwner)) return w;
      // No step follows the priming job, so 241 tells the caller that it was sent.
      return BSendStream4() ? 241 : kWizardFailed;
    }
  } catch (...) {
    return kWizardFailed;
  }
}

// ---- the cartridge-type step

void CCVServicesPage::VFillCartridgeCombo(HWND hwnd) {
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindFeatureOptItem(m_pOemCUIPParam, u"CVConfigureCartridgeOption", &pItem) != CV_OPT_OK ||
      pItem == nullptr || pItem->pOptType == nullptr)
    return;
  HWND hwndCombo = GetDlgItem(hwnd, 356);
  // Options without a text are left out, so a combo row need not have the index of its option: if
  // option 1 has no text, option 2 lands in row 1 of an unsorted combo. That is why the selection
  // is set and read back by text.
  for (int i = 0; i < pItem->pOptType->Count; ++i)
    if (LPCWSTR pszName = PszOptionText(pItem, i))
      SendMessageW(hwndCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pszName));
  if (LPCWSTR pszCurrent = PszOptionText(pItem, pItem->Sel))
    SendMessageW(hwndCombo, CB_SETCURSEL, static_cast<WPARAM>(CCVCommon::IFindComboItemByText(pszCurrent, hwndCombo)), 0);
}

// Writes the chosen row to the cartridge option and returns the resulting code, or 0 when the
// option is missing or nothing is selected.
int CCVServicesPage::IApplyCartridgeCombo(HWND hwnd) {
  OPTITEM* pItem = nullptr;
  if (CCVCommon::IFindFeatureOptItem(m_pOemCUIPParam, u"CVConfigureCartridgeOption", &pItem) != CV_OPT_OK ||
      pItem == nullptr)
    return 0;
  HWND hwndCombo = GetDlgItem(hwnd, 356);
  int iSel = static_cast<int>(SendMessageW(hwndCombo, CB_GETCURSEL, 0, 0));
  if (iSel < 0) return 0;
  int iOption = CCVCommon::IFindOptionIndexOfComboText(iSel, hwndCombo, pItem);
  // A row that matches no option leaves the setting alone, and the code below then describes the
  // setting as it was.
  if (iOption >= 0) CCVCommon::ISelectOptionIndex(m_pOemCUIPParam, u"CVConfigureCartridgeOption", iOption, 2);
  return IGetCartridgeCode();
}

// Returns 1 to 5 by position in kCodes, so "PhotoColorCartridge" at index 2 gives 3, and 0 for a
// failed query or a name not listed. Reordering the list would change the codes.
int CCVServicesPage::IGetCartridgeCode() {
  char sz[50] = {};
  if (!BGetCartridgeChoices("CVConfigureCartridgeOption", sz, sizeof sz)) return 0;
  WCHAR szWide[50] = {};
  // The cast keeps bytes from 0x80 up from being sign-extended when they are widened.
  for (size_t i = 0; i < sizeof sz && sz[i]; ++i) szWide[i] = static_cast<unsigned char>(sz[i]);
  static const char16_t* const kCodes[] = {u"TriColorCartridge", u"BlackColorCartridge", u"PhotoColorCartridge",
                                           u"BlackTriColorCartridge", u"PhotoTriColorCartridge"};
  for (int i = 0; i < 5; ++i)
    if (lstrcmpiW(szWide, kCodes[i]) == 0) return i + 1;
  return 0;
}
