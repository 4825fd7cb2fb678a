// DrvDocumentPropertySheets of the filter: the private paper-fit queries,
// the call passed on to the system UI DLL, and the paper put back after a
// DEVMODE went through the system UI without a sheet.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "common/cvcommon.h"
#include "common/devmode.h"
#include "common/formstore.h"
#include "filterui/filterui.h"

namespace cvx::filterui {
namespace {

constexpr WORD kKeepPrivatePaper = 0x100;  // application flag
constexpr DWORD kDefaultMaxWidth = CV_DEFAULT_MAX_PAPER_WIDTH;
constexpr size_t kPaperFieldsEnd = offsetof(DEVMODEW, dmPaperWidth) + sizeof(SHORT);

// The printer a call is about: the caller's handle, else one opened by name
// for the call.
class CallPrinter {
 public:
  CallPrinter(HANDLE hPrinter, LPWSTR pszName) : m_h(hPrinter) {
    if (!m_h && pszName && OpenPrinterW(pszName, &m_h, nullptr)) m_fOwned = true;
  }
  ~CallPrinter() {
    if (m_fOwned) ClosePrinter(m_h);
  }
  CallPrinter(const CallPrinter&) = delete;
  CallPrinter& operator=(const CallPrinter&) = delete;
  HANDLE Get() const { return m_h; }

 private:
  HANDLE m_h = nullptr;
  bool m_fOwned = false;
};

DWORD DwPrinterData(HANDLE hPrinter, LPCWSTR pszValue) {
  DWORD dw = 0;
  return BReadPrinterDataDword(hPrinter, pszValue, &dw) ? dw : 0;
}

// The public part of a DEVMODE in the full 220-byte layout: a shorter one
// reads as zeros past its own size.
DEVMODEW PublicPartOf(const DEVMODEW* pdm) {
  DEVMODEW pub{};
  memcpy(&pub, pdm, std::min<size_t>(pdm->dmSize, sizeof pub));
  return pub;
}

// The packed private part at the end of the DEVMODE's driver extra, or null
// when the DEVMODE carries none.
const BYTE* PPackedPartOf(const DEVMODEW* pdm) {
  if (!pdm || pdm->dmDriverExtra < CV_PACKED_DEVMODE_SIZE) return nullptr;
  const BYTE* p = reinterpret_cast<const BYTE*>(pdm) + pdm->dmSize + pdm->dmDriverExtra - CV_PACKED_DEVMODE_SIZE;
  return CCVCommon::BIsCompressedBlockCurrent(p) ? p : nullptr;
}

struct LocalFreeDeleter {
  void operator()(void* p) const { LocalFree(p); }
};
using WorkingForm = std::unique_ptr<PRIVATEDEVMODE, LocalFreeDeleter>;

// The input's private part unpacked into a working form of this call; null
// when it is missing or doesn't unpack.
WorkingForm UnpackInput(const DEVMODEW* pdmIn) {
  const BYTE* packed = PPackedPartOf(pdmIn);
  if (!packed) return nullptr;
  WorkingForm form(static_cast<PRIVATEDEVMODE*>(LocalAlloc(LPTR, sizeof(PRIVATEDEVMODE))));
  DWORD cb = sizeof(PRIVATEDEVMODE);
  if (!form || !CCVCommon::BDecompressPrivateBlock(packed, form.get(), &cb)) return nullptr;
  return form;
}

// What the queries read from the working form; a DEVMODE without a readable
// private part answers as the driver's defaults do (no fitting, no
// autorotation, no bitmap job, the default maximum width).
struct QuerySettings {
  DWORD dwMaxWidth = 0;
  BOOL fFitToPaper = FALSE;
  SHORT sFitPaper = 0;
  BOOL fAutorotate = FALSE;
  BOOL fSendAsBitmap = FALSE;
};

QuerySettings ReadQuerySettings(HANDLE hPrinter, const DEVMODEW* pdmIn) {
  QuerySettings q;
  WorkingForm form = UnpackInput(pdmIn);
  if (form) {
    q.fFitToPaper = form->dwFitToOtherSize != 0;
    q.sFitPaper = form->sFitPaperSize;
    q.fAutorotate = form->dwMediaWord3124 != 0;
    q.fSendAsBitmap = form->dwSendAsBitmap != 0;
  }
  // The maximum paper width: the printer's own, else the private one, else
  // the default.
  q.dwMaxWidth = DwPrinterData(hPrinter, u"MaxPaperWidth");
  if (q.dwMaxWidth == 0 && form) q.dwMaxWidth = form->dwMaxPaperWidth;
  if (q.dwMaxWidth == 0) q.dwMaxWidth = kDefaultMaxWidth;
  return q;
}

template <typename T>
struct LocalArray {
  T* p = nullptr;
  DWORD c = 0;
  ~LocalArray() {
    if (p) LocalFree(p);
  }
};

// The answer's public part: the input's, in the 220-byte layout, with the
// answer block as its driver extra.
void WriteAnswerPublic(const DEVMODEW& pub, DWORD cbBlock, PDEVMODEW pdmOut) {
  DEVMODEW out = pub;
  out.dmSize = sizeof(DEVMODEW);
  out.dmDriverExtra = static_cast<WORD>(cbBlock);
  memcpy(pdmOut, &out, sizeof out);
}

void PutWord(BYTE* p, WORD w) {
  p[0] = static_cast<BYTE>(w);
  p[1] = static_cast<BYTE>(w >> 8);
}

// Whether the input's paper (or the fit-to paper) is too wide for the
// printer in the orientation asked for.
bool FPaperTooWide(const DOCUMENTPROPERTYHEADER& h, const DEVMODEW& pub, const QuerySettings& q) {
  if (pub.dmOrientation != DMORIENT_LANDSCAPE) return false;  // upright paper always fits
  LocalArray<POINT> sizes;
  LocalArray<WORD> ids;
  if (!CCVCommon::BGetPaperSizes(h.pszPrinterName, u"LPT1", h.pdmIn, &sizes.c, &sizes.p) ||
      !CCVCommon::BGetPaperSizeIndices(h.pszPrinterName, u"LPT1", h.pdmIn, &ids.c, &ids.p)) {
    return false;  // unknown papers count as fitting
  }
  const LONG W = static_cast<LONG>(q.dwMaxWidth);
  const SHORT target = q.fFitToPaper ? q.sFitPaper : pub.dmPaperSize;
  const LONG larger = std::max<LONG>(pub.dmPaperWidth, pub.dmPaperLength);
  for (DWORD k = 0; k < ids.c && k < sizes.c; ++k) {
    if (static_cast<SHORT>(ids.p[k]) != target) continue;
    const LONG length = sizes.p[k].y;
    return length > W || (length != pub.dmPaperWidth && larger > W);
  }
  return larger > W;
}

// Query 0x100A: does the current paper fit the printer's maximum width?
LONG LQueryCurrentPaper(const DOCUMENTPROPERTYHEADER& h) {
  const DWORD cbAnswer = kPublicPartSize + kCurrentPaperBlockSize;
  if (!h.pdmIn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (h.cbOut < cbAnswer) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  CallPrinter printer(h.hPrinter, h.pszPrinterName);
  const DEVMODEW pub = PublicPartOf(h.pdmIn);
  const QuerySettings q = ReadQuerySettings(printer.Get(), h.pdmIn);
  const bool wideFormat = DwPrinterData(printer.Get(), u"PrinterClassWidebed") == 1;
  const bool tooWide = FPaperTooWide(h, pub, q);

  BYTE block[kCurrentPaperBlockSize] = {};
  memcpy(block, "PCVC", 4);
  PutWord(block + 4, static_cast<WORD>(kCurrentPaperBlockSize));
  PutWord(block + 6, wideFormat && tooWide ? kFitTooWide : kFitFits);
  const WORD bitmap = q.fSendAsBitmap ? 1 : 2;
  PutWord(block + 10, bitmap);
  PutWord(block + 12, bitmap);
  WriteAnswerPublic(pub, kCurrentPaperBlockSize, h.pdmOut);
  memcpy(reinterpret_cast<BYTE*>(h.pdmOut) + kPublicPartSize, block, sizeof block);
  return 1;
}

// Query 0x180A: for each paper of the printer, does it fit upright or across?
LONG LQueryPaperList(const DOCUMENTPROPERTYHEADER& h) {
  if (!h.pdmIn) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  CallPrinter printer(h.hPrinter, h.pszPrinterName);
  const DEVMODEW pub = PublicPartOf(h.pdmIn);
  const QuerySettings q = ReadQuerySettings(printer.Get(), h.pdmIn);
  LocalArray<POINT> sizes;
  if (!CCVCommon::BGetPaperSizes(h.pszPrinterName, u"LPT1", h.pdmIn, &sizes.c, &sizes.p)) sizes.c = 0;
  if (sizes.c > 0xFFFF) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  const DWORD cbBlock = kPaperListHeaderSize + 2 * sizes.c;
  if (h.cbOut < kPublicPartSize + cbBlock) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return -1;
  }
  WriteAnswerPublic(pub, cbBlock, h.pdmOut);
  BYTE* block = reinterpret_cast<BYTE*>(h.pdmOut) + kPublicPartSize;
  memcpy(block, "PCVC", 4);
  PutWord(block + 4, 0);
  PutWord(block + 6, static_cast<WORD>(sizes.c));
  const LONG W = static_cast<LONG>(q.dwMaxWidth);
  for (DWORD i = 0; i < sizes.c; ++i) {
    const LONG s = std::min(sizes.p[i].x, sizes.p[i].y);
    const LONG l = std::max(sizes.p[i].x, sizes.p[i].y);
    const bool across = s > W || (q.fAutorotate && l <= W && l > s + 20);
    block[kPaperListHeaderSize + 2 * i] = across ? 2 : 0;
    block[kPaperListHeaderSize + 2 * i + 1] = l > W ? 2 : 0;
  }
  return 1;
}

void VTakePaper(PDEVMODEW pdmOut, SHORT sSize, SHORT sLength, SHORT sWidth) {
  pdmOut->dmPaperSize = sSize;
  pdmOut->dmPaperLength = sLength;
  pdmOut->dmPaperWidth = sWidth;
}

// After the system UI made pdmOut from pdmIn without a sheet: the paper that
// the input or its private part names comes back where the system UI put
// Letter, the printer's default paper or a user-defined size instead.
void VRestorePaper(const DOCUMENTPROPERTYHEADER& h) {
  const DEVMODEW* pdmIn = h.pdmIn;
  PDEVMODEW pdmOut = h.pdmOut;
  if (pdmIn->dmDriverExtra < CV_PACKED_DEVMODE_SIZE) return;
  if (pdmIn->dmSize < kPaperFieldsEnd || pdmOut->dmSize < kPaperFieldsEnd) return;
  if (pdmOut->dmPaperSize != pdmIn->dmPaperSize && pdmIn->dmPaperLength != 0)
    VTakePaper(pdmOut, pdmIn->dmPaperSize, pdmIn->dmPaperLength, pdmIn->dmPaperWidth);
  WorkingForm form = UnpackInput(pdmIn);
  if (!form) return;
  const SHORT D = h.hPrinter ? static_cast<SHORT>(CCVCommon::SGetDefaultPaperSize(h.hPrinter, h.pszPrinterName)) : 1;
  const SHORT P = form->sPaperSize;
  const SHORT O = pdmOut->dmPaperSize;
  const bool letterWithoutSize = pdmIn->dmPaperLength == 0 && pdmIn->dmPaperSize == DMPAPER_LETTER;
  const bool userSize = (O == 0 || O == DMPAPER_USER) && P != D;
  const bool keepPrivate = (form->dwAppFlags & kKeepPrivatePaper) && (O == DMPAPER_LETTER || O == D) && O != P;
  // a size stored by the driver, which the system UI does not know, named
  // by the input and its private part alike, goes back as the private part
  // gives it (the input carries no length for it)
  const bool storedForm = pdmIn->dmPaperSize >= CV_STORED_FORM_BASE && P == pdmIn->dmPaperSize && O != P;
  if (letterWithoutSize || userSize || keepPrivate || storedForm)
    VTakePaper(pdmOut, P, form->sPaperLength, form->sPaperWidth);
  if (storedForm && pdmIn->dmSize >= offsetof(DEVMODEW, dmFormName) + sizeof pdmIn->dmFormName &&
      pdmOut->dmSize >= offsetof(DEVMODEW, dmFormName) + sizeof pdmOut->dmFormName)
    std::memcpy(pdmOut->dmFormName, pdmIn->dmFormName, sizeof pdmOut->dmFormName);
}

}  // namespace
}  // namespace cvx::filterui

using namespace cvx::filterui;

CVX_EXPORT LONG WINAPI DrvDocumentPropertySheets(PPROPSHEETUI_INFO pPSUIInfo, LPARAM lParam) {
  if (!pPSUIInfo && !lParam) return -1;
  auto* header = pPSUIInfo ? nullptr : reinterpret_cast<PDOCUMENTPROPERTYHEADER>(lParam);
  if (header && header->pdmOut) {
    if (header->fMode == kQueryCurrentPaperFit) return LQueryCurrentPaper(*header);
    if (header->fMode == kQueryPaperListFit) {
      CallPrinter printer(header->hPrinter, header->pszPrinterName);
      if (DwPrinterData(printer.Get(), u"PrinterClassWidebed") == 1) return LQueryPaperList(*header);
    }
  }
  auto forward = SystemUiProc<PFN_DrvDocumentPropertySheets>("DrvDocumentPropertySheets");
  if (!forward) return -1;
  LONG result = forward(pPSUIInfo, lParam);
  if (header && header->pdmIn && header->pdmOut && result > 0) VRestorePaper(*header);
  return result;
}
