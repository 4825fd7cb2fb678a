// Render-side job helpers used at PDEV set-up, by the PDEV adjustment and
// at the start of a document.
#pragma once

#include "common/devmode.h"
#include "platform/ddi/printoem.h"

struct RENDERSTATE;

// A margin text: four decimal numbers joined by "_" (top, left, right,
// bottom). FALSE for anything else: fewer or more numbers, an empty one,
// other characters, a number too large.
BOOL BParseMarginText(LPCWSTR psz, long long v[4]);
// Margins of the current input bin in device pixels (1/720 inch values of
// the bin's margin option at the DEVMODE's vertical resolution); all 0 when
// "CVPrintWithMargins" exists and is not "Standard". FALSE, with all four 0,
// when the options cannot be read or the margin text is not four numbers.
BOOL BGetPaperMargins(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LONG* plTop, LONG* plLeft, LONG* plRight,
                      LONG* plBottom);
// Printable area of a stored custom form at 100 %: physical size, printable
// size in pixels and millimetres written into the GDIINFO.
void VApplyCustomFormSize(PDEVOBJ pdevobj, RENDERSTATE* pState, const PRIVATEDEVMODE* pdm, GDIINFO* pGdi);
// The document name of the job header: the part after the last "/" and
// then after the last "\", when the printer and the job are known.
void VReduceDocumentName(RENDERSTATE* pState, HANDLE hPrinter, DWORD dwJobId);

// ---- forced manual (two-pass) duplex. Both checks run only for a two-sided
// job whose DEVMODE offers manual duplex and does not ask for it yet; when
// the job's paper or media is one the duplex unit cannot take they set the
// DEVMODE's manual-duplex word and the render state's forced flag.
// By paper: the papers listed in printer data, the user forms of the
// printer, or the custom-size ranges the duplex unit takes (fit-to-other-
// size jobs are left alone).
void VFillPaperEscapeData(RENDERSTATE* pState, PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter);
// By media: the media types listed in printer data.
void VFillMediaEscapeData(RENDERSTATE* pState, PRIVATEDEVMODE* pdm, const DEVMODEW* pPublic, HANDLE hPrinter);
// One custom-size entry "minW x minL x maxW x maxL" (inches, "x" or "_"
// between the numbers) against the page: 1 inside, 2 outside, 0 when the
// entry cannot be used.
int IPaperInCustomRange(HANDLE hPrinter, LPCWSTR pszEntry, const DEVMODEW* pPublic);
// Replaces a size (tenths of a millimetre) by that of its half-size partner
// when a form of exactly that size has one ("A3" is checked as "A4").
BOOL BGetPaperSizeFromStore(HANDLE hPrinter, LONG* plLength, LONG* plWidth);

// ---- web pages. Opens the address in the user's browser: an address with
// the device-link scheme starts the browser's program with the address as
// its one argument, any other is opened through the shell as "http://"
// followed by the address. FALSE when no usable browser is registered or
// the address would not stay one argument.
BOOL BOpenUrlInBrowser(LPCWSTR pszAddress);
