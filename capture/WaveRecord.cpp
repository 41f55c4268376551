#include "capture/WaveRecord.h"

#include <new>

#include "capture/AnalyseBuffer.h"
#include "platform/mm/Mmio.h"
#include "platform/mm/WaveIn.h"

namespace {

constexpr DWORD kFormatRecordBytes = 16;  // the PCM format record, no extra-size field

// The format record as stored in the "fmt " chunk: little-endian, 16 bytes.
void EncodeFormat(const WAVEFORMATEX& wfx, char (&out)[kFormatRecordBytes]) {
    auto put = [&out](int at, DWORD value, int bytes) {
        for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
    };
    put(0, wfx.wFormatTag, 2);
    put(2, wfx.nChannels, 2);
    put(4, wfx.nSamplesPerSec, 4);
    put(8, wfx.nAvgBytesPerSec, 4);
    put(12, wfx.nBlockAlign, 2);
    put(14, wfx.wBitsPerSample, 2);
}

}  // namespace

CWaveRecord::CWaveRecord(CWnd* pOwner, std::uint64_t nMaxRiffSize)
    : m_pOwner(pOwner), m_nMaxRiffSize(nMaxRiffSize) {}

CWaveRecord::~CWaveRecord() {
    Stop();  // closes the device before the file is finalised
    CloseFile();
}

const MessageMap& CWaveRecord::Messages() {
    static const MessageMap map(&CWnd::Messages,
                                {
                                    OnMessage(MM_WIM_DATA, &CWaveRecord::OnWaveInData),
                                });
    return map;
}

BOOL CWaveRecord::OpenFile(LPCTSTR lpszName, int nChannels, int nSamplesPerSec, int nBitsPerSample,
                           int nGate) {
    m_hmmio = mmioOpenA(lpszName, nullptr, MMIO_CREATE | MMIO_WRITE);
    if (m_hmmio == nullptr) return FALSE;

    m_ckRiff = {};
    m_ckData = {};
    m_ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(m_hmmio, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return FailOpenFile();

    m_ckData.ckid = mmioFOURCC('f', 'm', 't', ' ');
    m_ckData.cksize = kFormatRecordBytes;
    if (mmioCreateChunk(m_hmmio, &m_ckData, 0) != MMSYSERR_NOERROR) return FailOpenFile();

    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = static_cast<WORD>(nChannels);
    m_wfx.nSamplesPerSec = static_cast<DWORD>(nSamplesPerSec);
    m_wfx.nBlockAlign = static_cast<WORD>(nChannels * (nBitsPerSample / 8));
    m_wfx.nAvgBytesPerSec = m_wfx.nBlockAlign * m_wfx.nSamplesPerSec;
    m_wfx.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_wfx.cbSize = 0;

    char record[kFormatRecordBytes];
    EncodeFormat(m_wfx, record);
    if (mmioWrite(m_hmmio, record, kFormatRecordBytes) != kFormatRecordBytes) return FailOpenFile();
    mmioAscend(m_hmmio, &m_ckData, 0);

    // The same record serves the data chunk; its size field starts at 16 until committed.
    m_ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(m_hmmio, &m_ckData, 0) != MMSYSERR_NOERROR) return FailOpenFile();

    m_nDataBytes = 0;
    m_bWriteFailed = FALSE;
    // From here on the sizes on disk always describe the samples on disk, so a file cut
    // short by a crash or a power loss is a valid WAV of what it holds.
    if (mmioCommitSize(m_hmmio, &m_ckRiff) != MMSYSERR_NOERROR ||
        mmioCommitSize(m_hmmio, &m_ckData) != MMSYSERR_NOERROR)
        return FailOpenFile();

    m_nGate = nGate;
    return TRUE;
}

BOOL CWaveRecord::FailOpenFile() {
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    return FALSE;
}

void CWaveRecord::CloseFile() {
    if (m_hmmio == nullptr) return;
    mmioAscend(m_hmmio, &m_ckData, 0);
    mmioAscend(m_hmmio, &m_ckRiff, 0);
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
}

BOOL CWaveRecord::Start() {
    if (m_hWaveIn != nullptr) return FALSE;  // one capture at a time
    if (!Create(nullptr, "WaveRecord", WS_CHILD, CRect(0, 0, 0, 0), m_pOwner, 0)) return FALSE;
    if (waveInOpen(&m_hWaveIn, WAVE_MAPPER, &m_wfx, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0,
                   CALLBACK_WINDOW) != MMSYSERR_NOERROR) {
        m_hWaveIn = nullptr;
        DestroyWindow();
        return FALSE;
    }

    const DWORD size = BufferBytes();  // half a second, not rounded to whole frames
    int allocated = 0;
    bool queued = true;
    for (int i = 0; i < kBufferCount && queued; ++i) {
        WAVEHDR& hdr = m_aHdr[i];
        hdr = {};
        hdr.lpData = new (std::nothrow) char[size];
        if (hdr.lpData == nullptr) {
            queued = false;
            break;
        }
        ++allocated;
        hdr.dwBufferLength = size;
        hdr.dwUser = static_cast<DWORD_PTR>(i);
        queued = waveInPrepareHeader(m_hWaveIn, &hdr, sizeof hdr) == MMSYSERR_NOERROR &&
                 waveInAddBuffer(m_hWaveIn, &hdr, sizeof hdr) == MMSYSERR_NOERROR;
    }
    if (!queued || waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
        waveInReset(m_hWaveIn);
        ReleaseBuffers(allocated);
        waveInClose(m_hWaveIn);
        m_hWaveIn = nullptr;
        DestroyWindow();  // discards the notifications the reset posted
        return FALSE;
    }

    m_bStopping = FALSE;
    m_nPeakL = m_nPeakR = m_nMeanL = m_nMeanR = 0;
    m_nFullScale = (1 << m_wfx.wBitsPerSample) / 2;
    return TRUE;
}

BOOL CWaveRecord::Stop() {
    if (m_hWaveIn == nullptr) return TRUE;
    m_bStopping = TRUE;
    waveInStop(m_hWaveIn);
    waveInReset(m_hWaveIn);
    ReleaseBuffers(kBufferCount);
    waveInClose(m_hWaveIn);
    m_hWaveIn = nullptr;
    CloseFile();
    DestroyWindow();
    return TRUE;
}

void CWaveRecord::ReleaseBuffers(int nCount) {
    for (int i = 0; i < nCount; ++i) {
        WAVEHDR& hdr = m_aHdr[i];
        if (hdr.lpData == nullptr) continue;
        // A buffer the device still holds is left to it rather than freed under it.
        if (waveInUnprepareHeader(m_hWaveIn, &hdr, sizeof hdr) != MMSYSERR_NOERROR) continue;
        delete[] hdr.lpData;
        hdr.lpData = nullptr;
    }
}

void CWaveRecord::GetLevels(LevelSnapshot* pLevels) const {
    *pLevels = {m_nFullScale, m_nPeakL, m_nPeakR, m_nMeanL, m_nMeanR};
}

BOOL CWaveRecord::IsFileNearlyFull() const {
    if (m_hmmio == nullptr) return FALSE;
    const std::uint64_t twoBuffers = 2 * std::uint64_t{BufferBytes()};
    return !track_file::Fits(m_ckData.dwDataOffset, m_nDataBytes, twoBuffers, m_nMaxRiffSize);
}

LRESULT CWaveRecord::OnWaveInData(WPARAM /*wParam*/, LPARAM lParam) {
    auto* pHdr = reinterpret_cast<WAVEHDR*>(lParam);
    if (m_bStopping) return 0;
    if (waveInUnprepareHeader(m_hWaveIn, pHdr, sizeof *pHdr) != MMSYSERR_NOERROR) return 0;

    const BufferLevels levels =
        AnalyseBuffer(reinterpret_cast<const BYTE*>(pHdr->lpData), pHdr->dwBytesRecorded, m_wfx);
    m_nPeakL = levels.peakL;
    m_nPeakR = levels.peakR;
    m_nMeanL = levels.meanL;
    m_nMeanR = levels.meanR;

    if (pHdr->dwBytesRecorded > 0 && m_hmmio != nullptr) {
        if (m_nGate < 0) {
            AppendToFile(*pHdr);
        } else {
            // Opens at the first buffer whose two means, times the sensitivity, reach a
            // fifth of full scale. Widened only so that no sensitivity can overflow.
            const std::int64_t loudness =
                std::int64_t{m_nMeanL + m_nMeanR} * m_nGate * 100 / m_nFullScale;
            if (loudness >= 20) {
                AppendToFile(*pHdr);
                m_nGate = -1;
            }
        }
    }

    pHdr->dwBytesRecorded = 0;
    pHdr->dwFlags = 0;
    pHdr->dwLoops = 0;
    if (waveInPrepareHeader(m_hWaveIn, pHdr, sizeof *pHdr) == MMSYSERR_NOERROR)
        waveInAddBuffer(m_hWaveIn, pHdr, sizeof *pHdr);
    return 0;
}

void CWaveRecord::AppendToFile(const WAVEHDR& hdr) {
    // After a failed write the file stays the clean prefix it is, without a hole.
    if (m_bWriteFailed) return;
    // Past this the 32-bit sizes could not describe the file.
    if (!track_file::Fits(m_ckData.dwDataOffset, m_nDataBytes, hdr.dwBytesRecorded, m_nMaxRiffSize))
        return;

    const LONG written = mmioWrite(m_hmmio, hdr.lpData, static_cast<LONG>(hdr.dwBytesRecorded));
    if (written > 0) {
        m_nDataBytes += static_cast<std::uint64_t>(written);
        CommitSizes();
    }
    if (written != static_cast<LONG>(hdr.dwBytesRecorded)) m_bWriteFailed = TRUE;
}

// Two small writes: the RIFF size first, so the data chunk never claims more than the
// RIFF chunk should the second one not happen.
void CWaveRecord::CommitSizes() {
    if (mmioCommitSize(m_hmmio, &m_ckRiff) != MMSYSERR_NOERROR ||
        mmioCommitSize(m_hmmio, &m_ckData) != MMSYSERR_NOERROR)
        m_bWriteFailed = TRUE;
}
