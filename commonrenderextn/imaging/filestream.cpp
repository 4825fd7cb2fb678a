/*
 * Wraps a Win32 file handle and keeps a 32-bit position beside it. BOpen records mode and sharing,
 * then BOpenHandle applies them; DWRead calls BOpenHandle too when no handle is held. Reads and
 * seeks move m_dwPos and the system file pointer together.
 */
#include "commonrenderextn/imaging/filestream.h"

#include "platform/base/files.h"
#include "platform/base/sync.h"

CFileStream::CFileStream(const WCHAR* pszPath) { VSetPath(pszPath); }

CFileStream::~CFileStream() { BClose(); }

void CFileStream::VSetPath(const WCHAR* pszPath) {
  m_szPath[0] = 0;
  if (pszPath == nullptr) return;
  DWORD len = 0;
  while (pszPath[len] != 0) {
    // At most 261 characters pass, leaving room for the terminator that the copy loop includes.
    if (++len > kMaxPath) return;
  }
  for (DWORD i = 0; i <= len; ++i) m_szPath[i] = pszPath[i];
}

BOOL CFileStream::BOpen(DWORD dwMode, LONG lShare) {
  BClose();
  // Stored after BClose, which resets mode and sharing.
  m_dwMode = dwMode & 7;
  m_lShare = lShare;
  m_dwPos = 0;
  return BOpenHandle();
}

BOOL CFileStream::BOpenHandle() {
  if (m_szPath[0] == 0 || m_dwMode == 0) return FALSE;
  const bool write = (m_dwMode & (kModeWrite | kModeWriteAlt)) != 0;
  DWORD share;
  if (m_lShare == -1)
    share = write ? 0 : FILE_SHARE_READ;
  else
    share = DWORD(m_lShare) & 3;
  DWORD access = 0;
  if (m_dwMode & kModeRead) access |= GENERIC_READ;
  if (write) access |= GENERIC_WRITE;
  // Writing creates a missing file and keeps existing content; reading alone fails if it is
  // missing.
  HANDLE h = CreateFileW(m_szPath, access, share, nullptr, write ? OPEN_ALWAYS : OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE || h == nullptr) return FALSE;
  m_hFile = h;
  const DWORD size = DWGetSize();
  // LSeek accepts offsets past the end, so position 500 in a 200-byte file becomes 200 here.
  if (m_dwPos > size) m_dwPos = size;
  LARGE_INTEGER to{};
  to.QuadPart = m_dwPos;
  if (!SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN)) {
    CloseHandle(m_hFile);
    m_hFile = nullptr;
    return FALSE;
  }
  return TRUE;
}

BOOL CFileStream::BClose() {
  if (m_hFile != nullptr) CloseHandle(m_hFile);
  m_hFile = nullptr;
  m_dwMode = 0;
  m_lShare = -1;
  return TRUE;
}

DWORD CFileStream::DWRead(void* pv, DWORD cb) {
  if ((m_dwMode & kModeRead) == 0 || pv == nullptr) return 0;
  if (m_hFile == nullptr && !BOpenHandle()) return 0;
  const DWORD size = DWGetSize();
  if (m_dwPos >= size) return 0;
  // The check above keeps this subtraction from wrapping: size 100, position 90 and cb 20 give 10.
  if (cb > size - m_dwPos) cb = size - m_dwPos;
  DWORD read = 0;
  if (!ReadFile(m_hFile, pv, cb, &read, nullptr)) return 0;
  m_dwPos += read;
  return read;
}

DWORD CFileStream::LSeek(DWORD dwOffset) {
  m_dwPos = dwOffset;
  if (m_hFile != nullptr) {
    LARGE_INTEGER to{};
    to.QuadPart = dwOffset;
    SetFilePointerEx(m_hFile, to, nullptr, FILE_BEGIN);
  }
  return dwOffset;
}

DWORD CFileStream::DWGetSize() const {
  if (m_hFile == nullptr) return 0;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(m_hFile, &size) || size.QuadPart < 0) return 0;
  // Larger files report the 32-bit maximum instead of a wrapped size.
  return size.QuadPart > 0xFFFFFFFF ? 0xFFFFFFFFu : DWORD(size.QuadPart);
}
