/*
 * Gathers written bytes in one array and passes them on through the virtual BFlush each time the
 * array is full. BOpen must come before BWrite, and BClose sends the rest. The spool version hands
 * the block to DrvWriteSpoolBuf and takes anything but S_OK with the full count as a failure.
 */
#include "commonrenderextn/imaging/outputbuffer.h"

#include <cstring>
#include <new>

COutputBuffer::COutputBuffer(DWORD cbCapacity, IPrintOemDriverUni* pHelper, PDEVOBJ pdevobj)
    : m_pHelper(pHelper), m_pdevobj(pdevobj), m_cbCapacity(cbCapacity) {}

COutputBuffer::~COutputBuffer() { delete[] m_pb; }

BOOL COutputBuffer::BOpen() {
  if (m_pb == nullptr && m_cbCapacity != 0) m_pb = new (std::nothrow) BYTE[m_cbCapacity];
  m_cbFill = 0;
  m_fError = (m_pb == nullptr);
  return !m_fError;
}

BOOL COutputBuffer::BWrite(const void* pv, DWORD cb) {
  if (pv == nullptr) return FALSE;
  if (m_fError) return FALSE;
  if (m_pb == nullptr) {
    m_fError = TRUE;
    return FALSE;
  }
  const BYTE* pb = static_cast<const BYTE*>(pv);
  // Equality also flushes, so a full array never waits: with capacity 8 and 6 bytes held, writing
  // 12 sends two blocks of 8 and keeps 2.
  while (cb >= m_cbCapacity - m_cbFill) {
    const DWORD cbRoom = m_cbCapacity - m_cbFill;
    std::memcpy(m_pb + m_cbFill, pb, cbRoom);
    pb += cbRoom;
    cb -= cbRoom;
    m_cbFill = m_cbCapacity;
    if (!BFlush()) {
      m_fError = TRUE;
      return FALSE;
    }
  }
  if (cb != 0) {
    std::memcpy(m_pb + m_cbFill, pb, cb);
    m_cbFill += cb;
  }
  return TRUE;
}

BOOL COutputBuffer::BClose() {
  if (m_cbFill != 0) {
    if (!BFlush()) m_fError = TRUE;
    m_cbFill = 0;
  }
  delete[] m_pb;
  m_pb = nullptr;
  return !m_fError;
}

BOOL CSpoolOutputBuffer::BFlush() {
  if (m_cbFill == 0) return !m_fError;
  const DWORD cb = m_cbFill;
  // Cleared before the checks so that the failing returns leave the array empty too.
  m_cbFill = 0;
  if (m_fError || m_pHelper == nullptr || m_pdevobj == nullptr || m_pb == nullptr) {
    m_fError = TRUE;
    return FALSE;
  }
  DWORD cbWritten = 0;
  const HRESULT hr = m_pHelper->DrvWriteSpoolBuf(m_pdevobj, m_pb, cb, &cbWritten);
  if (hr != S_OK || cbWritten != cb) {
    m_fError = TRUE;
    return FALSE;
  }
  return TRUE;
}

BOOL CSpoolOutputBuffer::BClose() { return COutputBuffer::BClose(); }
