// Render-side job helpers used at PDEV set-up, by the PDEV adjustment and
// at the start of a document.
#pragma once

#include "common/devmode.h"
#include "platform/ddi/printoem.h"

struct RENDERSTATE;

// Margins of the current input bin in device pixels (1/720 inch values of
// the bin's margin option at the DEVMODE's vertical resolution); all 0 when
// "CVPrintWithMargins" exists and is not "Standard". FALSE when the options
// cannot be read.
BOOL BGetPaperMargins(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LONG* plTop, LONG* plLeft, LONG* plRight,
                      LONG* plBottom);
// Printable area of a stored custom form at 100 %: physical size, printable
// size in pixels and millimetres written into the GDIINFO.
void VApplyCustomFormSize(PDEVOBJ pdevobj, RENDERSTATE* pState, const PRIVATEDEVMODE* pdm, GDIINFO* pGdi);
// The document name of the job header: the part after the last "/" and
// then after the last "\", when the printer and the job are known.
void VReduceDocumentName(RENDERSTATE* pState, HANDLE hPrinter, DWORD dwJobId);
