// Image strip merging: applications often print one picture as many thin
// strips, one blit each. When the renderer allows it (the merge flag of the
// image request), consecutive strips that continue each other are collected
// into one bitmap, the renderer's pending merger, and drawn as one image
// when something else is drawn, when a strip does not fit, or at the end of
// the band or page. VEndDrawContext is the one place where a pending merger
// is drawn and dropped.
//
// Pixel memory is bounded: a merger starts only with a first strip of at
// most kMaxFirstStripBytes, and grows once by at most kGrowthBytes.
#pragma once

#include <memory>

#include "commonrenderextn/frontend/renderer.h"
#include "commonrenderextn/imaging/colorcontext.h"

// Growth directions.
enum : DWORD { STRIPDIR_LEFT = 0, STRIPDIR_RIGHT = 1, STRIPDIR_UP = 2, STRIPDIR_DOWN = 3 };

class CImageStripMerger {
 public:
  static constexpr ULONGLONG kMaxFirstStripBytes = 0x40000;
  static constexpr ULONGLONG kGrowthBytes = 0x200000;

  CImageStripMerger() = default;
  CImageStripMerger(const CImageStripMerger&) = delete;
  CImageStripMerger& operator=(const CImageStripMerger&) = delete;

  // Takes one more strip; FALSE (nothing changed in the image) when it does
  // not continue the image.
  BOOL BAppendStrip(IMAGEDESC* pSource, IMAGEINFO* pInfo, CClipEnumerator* pEnum);
  // Whether the new rectangle continues the one held, and in which
  // direction.
  static BOOL BAdjacency(const RECTL* prclHave, const RECTL* prclNew, DWORD* pdwDirection);
  // Reserves the room the image may grow into (once, at the second strip).
  BOOL BGrowArea(DWORD dwDirection);
  // Copies a strip's pixels into the reserved room.
  BOOL BCopyStrip(IMAGEDESC* pSource, IMAGEINFO* pInfo, const RECTL* prclClipBounds);
  // Draws the collected image and drops the pixels.
  void VDraw(CRenderer* pRenderer);

  const RECTL& RclDest() const { return m_rclDest; }
  const RECTL& RclReserved() const { return m_rclReserved; }
  const RECTL& RclFilled() const { return m_rclFilled; }
  BOOL BHoldsPixels() const { return m_pbPixels != nullptr; }

 private:
  friend CImageStripMerger* PCreateImageStripMerger(IMAGEDESC*, IMAGEINFO*, CClipEnumerator*, const RECTL*);
  BOOL BTakeRows(IMAGEDESC* pSource, const IMAGEINFO* pInfo, const RECTL& rclAt, LONG cxDest, LONG cyDest);

  RECTL m_rclPage = {};
  DWORD m_dwDirection = 0;
  std::unique_ptr<BYTE[]> m_pbFirst;
  std::unique_ptr<BYTE[]> m_pbGrown;
  ULONGLONG m_cbBuffer = 0;
  BOOL m_fDirectionFixed = FALSE;
  BYTE m_bSourceType = 0;
  DWORD m_cbPixel = 3;
  RECTL m_rclReserved = {};
  RECTL m_rclFilled = {};
  BYTE* m_pbPixels = nullptr;
  DWORD m_cPalette = 0;
  std::unique_ptr<DWORD[]> m_pPalette;
  CColorContext m_context;
  RECTL m_rclDest = {};
  RECTL m_rclClip = {};
  IMAGEINFO m_request = {};
  CCoordTransform m_transform;
};

// Starts a merger with its first strip; NULL when the strip cannot start
// one (it is then drawn directly).
CImageStripMerger* PCreateImageStripMerger(IMAGEDESC* pSource, IMAGEINFO* pInfo, CClipEnumerator* pEnum,
                                           const RECTL* prclPage);
