// The capture engine: the open track file, the input device, the eight buffers circulating
// between them, the leading-silence gate and the levels of the latest buffer.
//
// States. Idle: no notification window and no device; a track file may be open. Capturing:
// window, device and eight queued buffers, from a successful Start to Stop. The track file
// is opened and closed independently of that; while none is open, buffers are measured
// and queued again but not written.
//
// Everything runs on the GUI thread: the device posts MM_WIM_DATA to the hidden window.
#pragma once

#include <cstdint>

#include "capture/LevelSnapshot.h"
#include "capture/TrackFileLimit.h"
#include "platform/mm/MMSystem.h"
#include "platform/winsys/Wnd.h"

class CWaveRecord : public CWnd {
public:
    static constexpr int kBufferCount = 8;
    static constexpr DWORD kBufferMs = 500;  // [ms] of audio per buffer

    // nMaxRiffSize: where a track file is full [bytes of RIFF size]; smaller only in tests.
    explicit CWaveRecord(CWnd* pOwner, std::uint64_t nMaxRiffSize = track_file::kMaxRiffSize);
    // Hands the buffers back and closes a running device, then finalises an open file.
    ~CWaveRecord() override;

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Creates the track file (replacing one of that name) and writes its headers. nGate:
    // -1 writes every buffer; 0 or more drops leading buffers until one is loud enough
    // at that sensitivity. Expects no file to be open.
    BOOL OpenFile(LPCTSTR lpszName, int nChannels, int nSamplesPerSec, int nBitsPerSample,
                  int nGate);
    // Finalises the sizes and closes the track file; nothing when none is open.
    void CloseFile();
    // Opens the default input in the file's format, queues the buffers and starts.
    // On failure everything it did is undone; the file stays open.
    BOOL Start();
    // Ends the capture and closes the track file. Always TRUE.
    BOOL Stop();
    void GetLevels(LevelSnapshot* pLevels) const;

    BOOL IsCapturing() const { return m_hWaveIn != nullptr; }
    // The format of the open file, and of the capture while one runs.
    const WAVEFORMATEX& GetFormat() const { return m_wfx; }
    // The open file has room for fewer than two more buffers: time to continue in the
    // next file. A buffer that no longer fits is never written to this one.
    BOOL IsFileNearlyFull() const;
    // A write to the open file failed or was short. The file keeps what reached it, with
    // sizes to match, and takes nothing more. Cleared by OpenFile.
    BOOL HasWriteFailed() const { return m_bWriteFailed; }

protected:
    LRESULT OnWaveInData(WPARAM wParam, LPARAM lParam);

private:
    BOOL FailOpenFile();
    void AppendToFile(const WAVEHDR& hdr);
    void CommitSizes();
    // Unprepares and frees the first nCount buffers.
    void ReleaseBuffers(int nCount);
    DWORD BufferBytes() const { return m_wfx.nAvgBytesPerSec * kBufferMs / 1000; }

    CWnd* m_pOwner;
    HMMIO m_hmmio = nullptr;
    HWAVEIN m_hWaveIn = nullptr;
    MMCKINFO m_ckRiff{};
    MMCKINFO m_ckData{};  // "fmt " while the headers are written, then "data"
    WAVEFORMATEX m_wfx{};
    WAVEHDR m_aHdr[kBufferCount]{};
    BOOL m_bStopping = FALSE;  // set by Stop: buffers still arriving are ignored
    std::int32_t m_nGate = 0;  // -1 open; 0 or more closed, holding the opening sensitivity
    // The levels of the latest buffer, contiguous and in LevelSnapshot's order.
    std::int32_t m_nFullScale = 0;
    std::int32_t m_nPeakL = 0;
    std::int32_t m_nPeakR = 0;
    std::int32_t m_nMeanL = 0;
    std::int32_t m_nMeanR = 0;

    const std::uint64_t m_nMaxRiffSize;
    std::uint64_t m_nDataBytes = 0;  // [bytes] of samples that reached the open file
    BOOL m_bWriteFailed = FALSE;
};
