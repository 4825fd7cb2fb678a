// Packing of the private DEVMODE part: the working form compressed with zlib
// behind a 12-byte header.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "common/cvcommon.h"

namespace {

constexpr DWORD kcbUncompressScratch = 20480;

DWORD DwAt(const void* p, size_t off) {
  DWORD dw;
  std::memcpy(&dw, static_cast<const BYTE*>(p) + off, sizeof(dw));
  return dw;
}

void PutDw(void* p, size_t off, DWORD dw) { std::memcpy(static_cast<BYTE*>(p) + off, &dw, sizeof(dw)); }

// compress2 at the default level, keeping one deflate state for the module.
// Setting up a deflate state costs far more than compressing a record (it
// takes some 270 KB), and the private part is packed on every page change.
// The stream is the same as compress2 writes. A caller that finds the state
// busy on another thread uses compress2 itself.
//
// One job packs the same few private parts again and again (each of the
// driver's DEVMODE steps packs what it was given, the defaults between the
// caller's): the last records packed are kept with their streams, and
// packing one of them again copies its stream (deflating depends on nothing
// but the bytes and the level).
class CDeflater {
 public:
  ~CDeflater() {
    if (m_fReady) deflateEnd(&m_stream);
  }

  int Compress(BYTE* pbOut, uLongf* pcbOut, const BYTE* pbSource, uLong cbSource) {
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || cbSource > 0xFFFFFFFFu || *pcbOut > 0xFFFFFFFFu) {
      return compress2(pbOut, pcbOut, pbSource, cbSource, Z_DEFAULT_COMPRESSION);
    }
    if (const Packed* known = PKnown(pbSource, cbSource)) {
      if (known->stream.size() > *pcbOut) return Z_BUF_ERROR;
      std::memcpy(pbOut, known->stream.data(), known->stream.size());
      *pcbOut = known->stream.size();
      return Z_OK;
    }
    if (!m_fReady) {
      std::memset(&m_stream, 0, sizeof(m_stream));
      if (deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
        return compress2(pbOut, pcbOut, pbSource, cbSource, Z_DEFAULT_COMPRESSION);
      }
      m_fReady = true;
    } else if (deflateReset(&m_stream) != Z_OK) {
      return Z_STREAM_ERROR;
    }
    m_stream.next_in = const_cast<Bytef*>(pbSource);
    m_stream.avail_in = static_cast<uInt>(cbSource);
    m_stream.next_out = pbOut;
    m_stream.avail_out = static_cast<uInt>(*pcbOut);
    int iResult = deflate(&m_stream, Z_FINISH);
    if (iResult == Z_STREAM_END) {
      *pcbOut = m_stream.total_out;
      Remember(pbSource, cbSource, pbOut, m_stream.total_out);
      return Z_OK;
    }
    // Z_OK or Z_BUF_ERROR: the stream did not fit.
    return iResult == Z_OK || iResult == Z_BUF_ERROR ? Z_BUF_ERROR : iResult;
  }

 private:
  static constexpr uLong kcbKnownMax = 65536;
  static constexpr size_t kcKnown = 4;

  struct Packed {
    std::vector<BYTE> source;  // empty: nothing kept
    std::vector<BYTE> stream;
  };

  // The record packed before, brought to the front.
  const Packed* PKnown(const BYTE* pbSource, uLong cbSource) {
    for (size_t i = 0; i < kcKnown; ++i) {
      const Packed& p = m_known[i];
      if (p.source.empty() || p.source.size() != cbSource || std::memcmp(pbSource, p.source.data(), cbSource) != 0)
        continue;
      std::rotate(m_known, m_known + i, m_known + i + 1);
      return &m_known[0];
    }
    return nullptr;
  }

  // Kept at the front, in place of the one packed longest ago.
  void Remember(const BYTE* pbSource, uLong cbSource, const BYTE* pbStream, uLong cbStream) {
    if (cbSource > kcbKnownMax || cbStream > kcbKnownMax) return;
    std::rotate(m_known, m_known + kcKnown - 1, m_known + kcKnown);
    Packed& p = m_known[0];
    try {
      p.stream.assign(pbStream, pbStream + cbStream);
      p.source.assign(pbSource, pbSource + cbSource);
    } catch (const std::bad_alloc&) {
      p.source.clear();
    }
  }

  Packed m_known[kcKnown];
  std::mutex m_mutex;
  z_stream m_stream;
  bool m_fReady = false;
};

int CompressDefault(BYTE* pbOut, uLongf* pcbOut, const BYTE* pbSource, uLong cbSource) {
  static CDeflater s_deflater;
  return s_deflater.Compress(pbOut, pcbOut, pbSource, cbSource);
}

// uncompress with one inflate state per thread, kept between calls, and for
// size queries an output area of the scratch size that is reused and never
// cleared (its contents are thrown away). Succeeds exactly when uncompress
// would: the whole stream inflated within cbOut bytes.
//
// The size query comes before nearly every unpack and is asked again and
// again for the same packed record: the stream bytes last inflated on the
// thread are kept with their size, and a query over the same bytes is
// answered from them (inflating depends on nothing but those bytes).
class CInflater {
 public:
  ~CInflater() {
    if (m_fReady) inflateEnd(&m_stream);
  }

  // pbOut NULL: into the scratch area (cbOut at most its size).
  bool Inflate(BYTE* pbOut, DWORD cbOut, const BYTE* pbSource, DWORD cbSource, DWORD* pcbDone) {
    if (pbOut == nullptr && BKnown(pbSource, cbSource) && m_cbKnownOut <= cbOut) {
      *pcbDone = m_cbKnownOut;
      return true;
    }
    if (pbOut == nullptr) {
      if (!m_pScratch) m_pScratch.reset(new (std::nothrow) BYTE[kcbUncompressScratch]);
      if (!m_pScratch || cbOut > kcbUncompressScratch) return false;
      pbOut = m_pScratch.get();
    }
    if (!m_fReady) {
      std::memset(&m_stream, 0, sizeof(m_stream));
      if (inflateInit(&m_stream) != Z_OK) return false;
      m_fReady = true;
    } else if (inflateReset(&m_stream) != Z_OK) {
      return false;
    }
    m_stream.next_in = const_cast<Bytef*>(pbSource);
    m_stream.avail_in = cbSource;
    m_stream.next_out = pbOut;
    m_stream.avail_out = cbOut;
    if (inflate(&m_stream, Z_FINISH) != Z_STREAM_END) return false;
    *pcbDone = static_cast<DWORD>(m_stream.total_out);
    Remember(pbSource, static_cast<DWORD>(m_stream.total_in), *pcbDone);
    return true;
  }

 private:
  static constexpr DWORD kcbKnownMax = 65536;

  bool BKnown(const BYTE* pbSource, DWORD cbSource) const {
    return !m_known.empty() && cbSource >= m_known.size() &&
           std::memcmp(pbSource, m_known.data(), m_known.size()) == 0;
  }

  void Remember(const BYTE* pbStream, DWORD cbStream, DWORD cbOut) {
    m_known.clear();
    if (cbStream == 0 || cbStream > kcbKnownMax) return;
    try {
      m_known.assign(pbStream, pbStream + cbStream);
      m_cbKnownOut = cbOut;
    } catch (const std::bad_alloc&) {
      m_known.clear();
    }
  }

  std::vector<BYTE> m_known;  // the stream last inflated, as far as it was read
  DWORD m_cbKnownOut = 0;
  z_stream m_stream;
  bool m_fReady = false;
  std::unique_ptr<BYTE[]> m_pScratch;
};

bool InflateOnThisThread(BYTE* pbOut, DWORD cbOut, const BYTE* pbSource, DWORD cbSource, DWORD* pcbDone) {
  thread_local CInflater t_inflater;
  return t_inflater.Inflate(pbOut, cbOut, pbSource, cbSource, pcbDone);
}

}  // namespace

BOOL BZlibCompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource) {
  if (pcb == nullptr || cbSource == 0 || pbSource == nullptr) return FALSE;
  if (pbOut != nullptr && *pcb != 0) {
    uLongf cbOut = *pcb;
    int iResult = CompressDefault(pbOut, &cbOut, pbSource, cbSource);
    if (iResult != Z_OK) return FALSE;
    *pcb = static_cast<DWORD>(cbOut);
    return TRUE;
  }
  uLongf cbScratch = std::max<uLongf>(static_cast<uLongf>(cbSource) + 100, compressBound(cbSource));
  std::unique_ptr<BYTE[]> pScratch(new (std::nothrow) BYTE[cbScratch]());
  if (!pScratch) return FALSE;
  int iResult = CompressDefault(pScratch.get(), &cbScratch, pbSource, cbSource);
  if (iResult != Z_OK) return FALSE;
  *pcb = static_cast<DWORD>(cbScratch);
  return TRUE;
}

BOOL BZlibUncompress(BYTE* pbOut, DWORD* pcb, const BYTE* pbSource, DWORD cbSource) {
  if (pcb == nullptr || cbSource == 0 || pbSource == nullptr) return FALSE;
  // A size query inflates into the reused scratch area, up to its size.
  const bool fQuery = pbOut == nullptr || *pcb == 0;
  DWORD cbDone = 0;
  if (!InflateOnThisThread(fQuery ? nullptr : pbOut, fQuery ? kcbUncompressScratch : *pcb, pbSource, cbSource,
                           &cbDone)) {
    return FALSE;
  }
  *pcb = cbDone;
  return TRUE;
}

BOOL CCVCommon::BCompressPrivateBlock(const PRIVATEDEVMODE* pdm, void* pPacked) {
  if (pdm == nullptr || pPacked == nullptr) return FALSE;
  DWORD cbStream = CV_PACKED_STREAM_ROOM;
  if (!BZlibCompress(static_cast<BYTE*>(pPacked) + CV_PACKED_HEADER_SIZE, &cbStream,
                     reinterpret_cast<const BYTE*>(pdm), CV_PRIVATE_DEVMODE_SIZE)) {
    return FALSE;
  }
  PutDw(pPacked, 0, CV_PACKED_DEVMODE_SIZE);
  PutDw(pPacked, 4, CV_SIGNATURE_PACKED);
  PutDw(pPacked, 8, CV_DEVMODE_VERSION);
  return TRUE;
}

BOOL CCVCommon::BDecompressPrivateBlock(const void* pPacked, void* pImage, DWORD* pcb) {
  if (pPacked == nullptr || pcb == nullptr) return FALSE;
  const BYTE* pbStream = static_cast<const BYTE*>(pPacked) + CV_PACKED_HEADER_SIZE;
  if (pImage == nullptr) return BZlibUncompress(nullptr, pcb, pbStream, CV_PACKED_STREAM_ROOM);
  // The image must at least hold the header whose signature is rewritten.
  if (static_cast<LONG>(*pcb) <= 0 || *pcb < CV_PACKED_HEADER_SIZE) return FALSE;
  DWORD cbCapacity = *pcb;
  DWORD cb = cbCapacity;
  if (!BZlibUncompress(static_cast<BYTE*>(pImage), &cb, pbStream, CV_PACKED_STREAM_ROOM)) return FALSE;
  if (cb < CV_PACKED_HEADER_SIZE) return FALSE;
  // Whatever the stream did not fill carries nothing.
  std::memset(static_cast<BYTE*>(pImage) + cb, 0, cbCapacity - cb);
  PutDw(pImage, 4, CV_SIGNATURE_WORKING);
  *pcb = cb;
  return TRUE;
}

BOOL CCVCommon::BIsCompressedBlockCurrent(const void* pPacked) {
  return pPacked != nullptr && DwAt(pPacked, 4) == CV_SIGNATURE_PACKED;
}

BOOL CCVCommon::BIsPrivateBlockCurrent(const void* pImage) {
  return pImage != nullptr && DwAt(pImage, 4) == CV_SIGNATURE_WORKING;
}
