// Read-only (or read-write) access to one file by path, keeping its own
// position; used by the colour-table loader.
#pragma once

#include "platform/base/wintypes.h"

class CFileStream {
 public:
  static constexpr DWORD kMaxPath = 261;
  enum : DWORD { kModeRead = 1, kModeWrite = 2, kModeWriteAlt = 4 };

  explicit CFileStream(const WCHAR* pszPath = nullptr);
  ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // A path longer than kMaxPath characters leaves the name empty; every open
  // then fails.
  void VSetPath(const WCHAR* pszPath);
  const WCHAR* PszPath() const { return m_szPath; }
  // Opens with mode bits (1 read, 2 or 4 write) and share flags (-1: read
  // sharing for a read-only mode, none for a write mode). The position
  // starts at 0.
  BOOL BOpen(DWORD dwMode, LONG lShare);
  BOOL BClose();
  BOOL BIsOpen() const { return m_hFile != nullptr; }
  // Reads up to cb bytes at the position (read mode only; reopens the file
  // when it was closed); the bytes read, 0 at or beyond the end or on error.
  DWORD DWRead(void* pv, DWORD cb);
  // Sets the position (from the start of the file); returns it.
  DWORD LSeek(DWORD dwOffset);
  DWORD LRewind() { return LSeek(0); }
  DWORD DWGetSize() const;
  DWORD DWPosition() const { return m_dwPos; }

 private:
  BOOL BOpenHandle();

  HANDLE m_hFile = nullptr;
  WCHAR m_szPath[kMaxPath + 1] = {};
  DWORD m_dwMode = 0;
  LONG m_lShare = -1;
  DWORD m_dwPos = 0;
};
