// The render settings of one PDEV: the job's private DEVMODE part (working
// copy), the core's GDIINFO, the resolution scale, the page geometry, and the
// render state block that the hooks, the PJL header, the escapes and the
// renderers read.
#pragma once

#include "common/devmode.h"
#include "platform/ddi/printoem.h"

class CPreviewCapture;

inline constexpr int kHookCount = 23;
inline constexpr DWORD kOptionCch = 256;

// The render state of a job: one flat block, zero-filled at construction,
// copied whole by ResetPDEV.
struct RENDERSTATE {
  PFN pfnCoreHooks[kHookCount];  // the core's own entries, hook-table order
  BYTE abCellInfo[436];          // the sheet cell record of the print processor
  LONG iPageCount;
  LONG iJobAccounting;
  LONG iAutoDuplexScaling;
  BOOL bEmulateLaserMargins;
  BOOL bSymmetricMargins;
  LONG iPrintableWidth;
  LONG iPrintableHeight;
  LONG iMarginX;
  LONG iMarginY;
  LONG iPhysOffsetX;
  LONG iPhysOffsetY;
  LONG iCustomWidth;   // micrometres
  LONG iCustomLength;
  BOOL bClipMargins;
  FLOAT fClipLeft;     // millimetres
  FLOAT fClipRight;
  FLOAT fClipTop;
  FLOAT fClipBottom;
  BOOL bOversizePaper;
  BOOL bPureBlack;
  LONG iPjlEncoding;
  LONG iDatatype;      // 0 unknown, 1 not RAW, 2 RAW
  DWORD dwJobId;
  LONG iBandCount;
  IPrintOemDriverUni** pHelper;
  BOOL bReverseOrderForDuplex;
  DWORD dwStitchingValue;
  BOOL bManualFeedToTray1;
  BOOL bModalDuplexDialog;
  BOOL bEvenPagesFirst;
  SHORT sDialogOrientation;
  BOOL bManualDuplex;
  BOOL bRotateBackSide;
  BOOL bDialogShown;
  WCHAR szDocName[256];
  BOOL bMopier;
  BOOL bSmartDuplexSinglePage;
  BOOL bSmartDuplexOddPages;
  BOOL bPoster;
  LONG iPosterOption;
  BOOL bShiftMarginsRotate180;
  DWORD dwReservedPageWord;
  BOOL bAlternateLetterhead;
  BOOL bSpeedMech;
  BOOL bMultiPageJob;
  WCHAR szJobGuid[64];
  LONG iRenderMode;    // 0 object mode, 2 bitmap mode
  BOOL bBitmapMode;
  BOOL bExtendedVectorCaps;
  LONG iAutoCutter;
  LONG iQuality;
  BOOL bLargeJobMode;
  BOOL bMapPatternBrushes;
  BOOL bSkipMaskedFills;
  BOOL bImageScaled;
  BOOL bPercentScaling;
  DWORD dwScalerFlags;
  LONG iBandDirection;
  CPreviewCapture* pPreviewCapture;
  LONG iCaptureResX;
  // The page-file numbers the document's capture had reached when its PDEV
  // was reset (0: none), taken up by the capture of the new PDEV.
  DWORD dwCaptureObjectPage;
  DWORD dwCaptureBandPage;
  BOOL bPreview;
  BOOL bRealPass;
  // A pass that prints has been announced (3882 with real rendering): the
  // preview's own pass, if the job has one, is over.
  BOOL bPrintingPass;
  LONG iPreviewMediaType;
  LONG iPreviewColorMgmt;
  LONG iPreviewEmulation;
  LONG iPreviewMargins;
  LONG iPreviewGloss;
  LONG iPreviewQuality;
  LONG iPreviewInputBin;
  BOOL bPreviewRoll;
  BOOL bPrinterEmulation;
  BOOL bRemoveMarginsBetweenPages;
  BOOL bMaximumDetail;
  BOOL bMorePasses;
  BOOL bAutoCutterOff;
  BOOL bSaveRollPaper;
  BOOL bTransverse;
  BOOL bOovPreview;
  BOOL bMirror;
  BOOL bVectorExtension;
  BOOL bLargeFormatClass;
  LONG iPreviewResolution;
  LONG iPreviewMaxMPixels;
  DWORD dwClassValue;
  BOOL bTwoPassRotation;
  BOOL bNoMargins;
  LONG iBandingMaxPixels;
};

struct CResolutionScale {
  LONG iDivisor = 1;
  LONG iGdiResolution = 300;
  LONG iDeviceResolution = 300;
  // c, h printable size; sx, sy scales in thousandths; D device resolution;
  // mode scaling mode; a = D / L.
  void VCompute(LONG c, LONG h, LONG sx, LONG sy, LONG D, int mode, LONG a);
};

struct FORMGEOMETRY {
  LONG iPrintableHeight;
  LONG iPrintableWidth;
  LONG iOffsetX;
  LONG iOffsetY;
  LONG iMarginLeft;
  LONG iMarginTop;
  LONG iMarginRight;
  LONG iMarginBottom;
  LONG iPageHeight;
  LONG iPageWidth;
  LONG iSheetHeight;
  LONG iSheetWidth;
  LONG iRotation;
  BOOL bHasMargins;
};

struct GEOMREQUEST {
  LONG iDeviceResolution;
  int iMode;
  LONG iScaleX;
  LONG iScaleY;
};

struct SIZEPAIR {
  LONG cx;
  LONG cy;
};

// Option value lists.
extern const LPCWSTR g_apszJobAccounting[6];
extern const LPCWSTR g_apszPjlEncoding[5];

class CRenderSettings {
 public:
  CRenderSettings(PDEVOBJ pdevobj, IPrintOemDriverUni** ppHelper);
  ~CRenderSettings();
  CRenderSettings(const CRenderSettings&) = delete;
  CRenderSettings& operator=(const CRenderSettings&) = delete;

  void VFreeBlocks();
  // The feature's current option keyword into pszValue (256 WCHARs): 1, or
  // -1 when it cannot be read or is empty.
  int IGetOption(LPCWSTR pszFeature, LPWSTR pszValue);
  // TRUE when the option reads and equals pszWanted (ASCII case ignored).
  BOOL BOptionIs(LPCWSTR pszFeature, LPCWSTR pszWanted);
  BOOL BGetOptionIndex(LPCWSTR pszFeature, const LPCWSTR* ppszList, int cList, LONG* piIndex);
  BOOL BGetStandardVariable(DWORD dwIndex, PVOID pBuffer, DWORD cbSize, PDWORD pcbNeeded);
  void VWriteSpoolBuf(const void* pv, DWORD cb);

  void VSetup(GDIINFO* pGdiInfo, DRVENABLEDATA* pded);
  void VReadJobOptions();
  void VReloadStoredForms();
  void VReadDeviceOptions(GDIINFO* pGdiInfo, DRVENABLEDATA* pded);
  void VSetColorDefaults();
  BOOL BCopyRenderState(const CRenderSettings* pSource);

  // ---- predicates
  BOOL BIsOptimizeForText();
  BOOL BHasAdvColorAdjustments();
  int IGetMirrorPrint();
  BOOL BReverseBandOrderForEvenPages();
  BOOL BPrintWithMarginsClip();
  void VGetInputBin(LPWSTR pszBin);
  LONG IGetDeviceResolutionOption();
  DWORD DWGetCompressionHint();
  BOOL BIsGrayJob();
  // "CVColorOptions" asks for pure black and white (a grey job too).
  BOOL BIsPureBlackJob();

  // ---- geometry
  void VSetupObjectGeometry(GDIINFO* pGdiInfo);
  void VSetupBitmapGeometry();
  BOOL BComputeFormGeometry(SHORT sPaperId, const GEOMREQUEST& request, FORMGEOMETRY* pGeometry);
  int IGetScalingMode();
  void VGetScaleFactors(int iMode, LONG* px, LONG* py);
  LONG QGetResolutionPair() const { return scale.iDeviceResolution; }
  LONG IGetXResolution() const { return (LONG)gdiInfo.ulLogPixelsX; }
  LONG IGetDeviceResolution() const { return (LONG)gdiInfo.ulLogPixelsX; }
  void VGetPageSize(SIZEPAIR* p) const;
  void VGetPaperSize(SIZEPAIR* p) const;
  void VGetPrintableSize(SIZEPAIR* p) const;
  void VGetMarginOffset(SIZEPAIR* p) const;
  void VGetPhysicalSize(SIZEPAIR* p) const;
  LONG IGetLineWidthUnit();
  int IGetPrintPasses();
  int IGetBandDirection();
  BOOL BNeedsRotation();
  void VGetClipMargins(LONG* pl, LONG* pr, LONG* pt, LONG* pb);
  BOOL BReadXmlMargins(FLOAT* pl, FLOAT* pr, FLOAT* pt, FLOAT* pb);
  // Paper size (tenths of a millimetre) of a paper id, through the common
  // library's scaling rules.
  BOOL BPaperSize(SHORT sPaperId, LONG* pw, LONG* ph) const;

  RENDERSTATE* pState = nullptr;
  PRIVATEDEVMODE* pDevmode = nullptr;
  GDIINFO gdiInfo = {};
  PDEVOBJ pdevobj = nullptr;
  IPrintOemDriverUni** ppHelper = nullptr;
  CResolutionScale scale;
  SHORT sScalePercent = 1;
  FORMGEOMETRY* pFormGeometry = nullptr;
  // colour settings (fixed values, see VSetColorDefaults)
  LONG iColorMode = 0;
  LONG iHalftoneType[3] = {};
  WORD wTableSelector[3] = {};
  SHORT sTablePercent[3] = {};
  DWORD dwColorFlags = 0;
  SHORT sAdjust[5] = {};
  WCHAR szColorTable[260] = {};
  DWORD dwColorExtra = 0;

 private:
  IPrintOemDriverUni* PHelper() const { return ppHelper ? *ppHelper : nullptr; }
  BOOL BCheckPrintProcessor(PRIVATEDEVMODE* pdm);
};

// ---- option reads through a PDEVOBJ alone (1 or -1, as IGetOption)
int IGetOptionFromHelper(PDEVOBJ pdevobj, IPrintOemDriverUni* pHelper, LPCWSTR pszFeature, LPWSTR pszValue);
int IGetOptionFromState(PDEVOBJ pdevobj, const RENDERSTATE* pState, LPCWSTR pszFeature, LPWSTR pszValue);

// ---- the private part of a PDEVOBJ: unpacked into a LocalAlloc'd working
// image (null when the part does not carry the packed form), and packed back
// over it (only ever as the packed form).
PRIVATEDEVMODE* PUnpackPrivatePart(const void* pOEMDM);
BOOL BPackPrivatePart(const PRIVATEDEVMODE* pdm, void* pOEMDM);
