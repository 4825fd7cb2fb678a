// The output buffer in front of the core's spool buffer. Every byte the
// renderers write (commands, compressed rows, raw data) is appended here and
// reaches the job in blocks of the buffer's capacity (64 KB for the spool
// buffer), plus one shorter block per explicit flush.
//
// Once a block cannot be delivered the stream is broken: the error flag is
// set and every later write and flush fails without sending anything, so
// the printer never receives a stream with a hole in it. Only BOpen (a new
// document) clears the flag.
#pragma once

#include "platform/ddi/printoem.h"
#include "platform/base/wintypes.h"

class COutputBuffer {
 public:
  COutputBuffer(DWORD cbCapacity, IPrintOemDriverUni* pHelper, PDEVOBJ pdevobj);
  COutputBuffer(const COutputBuffer&) = delete;
  COutputBuffer& operator=(const COutputBuffer&) = delete;

  // Sends the bytes held to the target; TRUE when they arrived (or none were
  // held). The fill count is 0 afterwards in every case.
  virtual BOOL BFlush() = 0;
  // Flushes what is pending and releases the array. FALSE when that flush or
  // any earlier one of this document failed: the document is incomplete.
  virtual BOOL BClose();
  virtual ~COutputBuffer();

  // Starts a document: allocates the array (an existing one is kept), empties
  // it and clears the error flag. FALSE (error flag set) when there is no
  // array: a zero capacity or no memory.
  BOOL BOpen();
  // Appends cb bytes; FALSE for a NULL source (nothing changes), without an
  // open array, or once the stream is broken (a flush failed).
  BOOL BWrite(const void* pv, DWORD cb);

  BOOL BFailed() const { return m_fError; }
  DWORD DWPending() const { return m_cbFill; }
  DWORD DWCapacity() const { return m_cbCapacity; }
  BOOL BIsOpen() const { return m_pb != nullptr; }

 protected:
  IPrintOemDriverUni* m_pHelper;
  PDEVOBJ m_pdevobj;
  DWORD m_cbCapacity;
  DWORD m_cbFill = 0;
  BYTE* m_pb = nullptr;
  BOOL m_fError = FALSE;
};

// The buffer of a PDEV: flushes through IPrintOemDriverUni::DrvWriteSpoolBuf.
class CSpoolOutputBuffer : public COutputBuffer {
 public:
  static constexpr DWORD kDefaultCapacity = 0x10000;

  CSpoolOutputBuffer(DWORD cbCapacity, IPrintOemDriverUni* pHelper, PDEVOBJ pdevobj)
      : COutputBuffer(cbCapacity, pHelper, pdevobj) {}

  BOOL BFlush() override;
  BOOL BClose() override;
};
