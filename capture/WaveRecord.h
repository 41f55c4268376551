// SPDX-License-Identifier: GPL-3.0-or-later
// The capture engine: the open track file, the input device, the eight buffers circulating
// between them, the leading-silence gate and the levels of the latest buffer.
//
// States. Idle: no notification window and no device; a track file may be open. Capturing:
// window, device and eight queued buffers, from a successful Start to Stop. The track file
// is opened and closed independently of that; while none is open, buffers are measured
// and queued again but not written. While capturing, the input may be lost: the file is
// completed at once and the levels read zero; when the input is back the owner continues
// in the next file, and when the device gives up the owner ends the recording.
//
// Everything runs on the GUI thread: the device posts MM_WIM_DATA to the hidden window.
// Each track file has a thread of the RIFF writer's own, which syncs it and completes it
// (the final sync and the close); behind a capture it posts to the window when done.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "capture/LevelSnapshot.h"
#include "capture/TrackFileLimit.h"
#include "platform/mm/MMSystem.h"
#include "platform/winsys/String.h"
#include "platform/winsys/Wnd.h"

// Sent to the owner when a buffer no longer fits in the open track file: the owner
// continues in the next file (CloseFile, then OpenFile) before the buffer is written.
inline constexpr UINT WRM_TRACKFULL = WM_USER + 0x100;
// Sent to the owner when a lost input is back: the owner opens the next file before the
// first buffer of the new capture arrives.
inline constexpr UINT WRM_INPUTBACK = WM_USER + 0x102;

class CWaveRecord : public CWnd {
public:
    static constexpr int kBufferCount = 8;
    static constexpr DWORD kBufferMs = 500;  // [ms] of audio per buffer
    // While a file is written, its data and sizes reach stable storage this often [ms].
    static constexpr DWORD kSyncMs = 4000;

    // nMaxRiffSize: where a track file is full [bytes of RIFF size]; nSyncMs: the sync
    // period of the files [ms]. Both differ only in tests.
    explicit CWaveRecord(CWnd* pOwner, std::uint64_t nMaxRiffSize = track_file::kMaxRiffSize,
                         DWORD nSyncMs = kSyncMs);
    // Ends a running capture as Stop does, then finalises an open file.
    ~CWaveRecord() override;

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Creates the track file and writes its headers. The file takes its name, replacing one
    // of that name, once its headers are on stable storage and the input has opened: at
    // once during a capture, else when Start succeeds. nGate:
    // -1 writes every buffer; 0 or more drops leading buffers until one is loud enough
    // at that sensitivity. Expects no file to be open.
    BOOL OpenFile(LPCTSTR lpszName, int nChannels, int nSamplesPerSec, int nBitsPerSample,
                  int nGate);
    // Finalises the sizes, puts the file on stable storage and closes it; nothing when none
    // is open. A failure on the way, or one the background sync met, counts as a write
    // failure, under that file's name.
    // While the capture runs on (a split, NEXT FILE, the rollover, a lost input) the sync
    // and the close happen behind the next file, so that no wait on the disk holds up the
    // buffers: this returns at once, and a failure counts from when it is known. Otherwise
    // (Stop, or no capture) it waits for them, and for every file still completing behind.
    // A file that a capture ran into and that received no sample is not kept: it is
    // removed, and a line on standard error names it.
    void CloseFile();
    // Closes the open file and removes it: for a file that has received no sample, as when
    // its recording could not start (it has then taken no name, and a file of its name is
    // left as it was). A file holding samples is completed by CloseFile instead. Nothing
    // when none is open.
    void DiscardFile();
    // Opens the default input in the file's format, queues the buffers and starts; then the
    // open file takes its name. On failure everything it did is undone; the file stays open,
    // still without its name.
    BOOL Start();
    // Ends the capture, keeping every frame captured before the call: the device is read
    // out, and every buffer it handed over is written, in order, before the file is
    // finalised and closed. Always TRUE.
    BOOL Stop();
    void GetLevels(LevelSnapshot* pLevels) const;

    BOOL IsCapturing() const { return m_hWaveIn != nullptr; }
    // The format of the open file, and of the capture while one runs.
    const WAVEFORMATEX& GetFormat() const { return m_wfx; }
    // Since Start, a write, a sync or the completion of a file failed. The file it happened
    // to keeps what reached it, with sizes to match, and takes nothing more; files opened
    // afterwards are written as usual.
    BOOL HasWriteFailed() const { return m_bWriteFailed; }
    // Audio the device could not deliver since Start (overruns, no buffer free) [frames].
    std::uint64_t GetLostFrames() const { return m_nLostFrames; }
    // Why the latest OpenFile failed: the file and the system's reason, on one line.
    const CString& GetOpenFailureReason() const { return m_strOpenFailure; }
    // Why a write failure since Start failed, in the same form: of the earliest file in the
    // recording that failed, once every file before it is complete (after Stop: all), and
    // whatever file was opened, or failed to open, since.
    const CString& GetWriteFailureReason() const { return m_strWriteFailure; }
    // Why the latest Start failed: the input device and the system's reason.
    const CString& GetDeviceFailureReason() const { return m_strDeviceFailure; }
    // The input was lost during the capture (or the one that ended) and is not back; it
    // stays so until the next Start.
    BOOL IsInputLost() const { return m_input != Input::kFlowing; }
    // The device has stopped trying to bring it back.
    BOOL HasInputGivenUp() const { return m_input == Input::kGivenUp; }
    // Why the input was lost: the input device and the system's reason.
    const CString& GetInputFailureReason() const { return m_strInputFailure; }
    // Capturing, and the input has delivered no frame for a second: the levels are stale.
    // When frames come again, the time without them is counted as lost audio.
    BOOL IsInputStalled() const;

protected:
    LRESULT OnWaveInData(WPARAM wParam, LPARAM lParam);
    LRESULT OnWaveInLost(WPARAM wParam, LPARAM lParam);
    LRESULT OnWaveInBack(WPARAM wParam, LPARAM lParam);
    LRESULT OnWaveInGone(WPARAM wParam, LPARAM lParam);
    // A file completing behind has been synced and closed; lParam is its handle.
    LRESULT OnFileCompleted(WPARAM wParam, LPARAM lParam);
    LRESULT OnWaveInFlowing(WPARAM wParam, LPARAM lParam);

private:
    // The input of the running (or latest) capture: kFlowing -> kLost at a loss; kLost ->
    // kFlowing when it is back, -> kGivenUp when the device gives up; Start -> kFlowing.
    enum class Input { kFlowing, kLost, kGivenUp };

    // Which file a name stands for: device and inode, when it names one.
    struct FileIdentity {
        bool known = false;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    static FileIdentity IdentifyFile(LPCTSTR lpszName);
    // The open file's name still names the file opened (it may have been renamed).
    bool NameIsOpenFile() const;

    // A file being synced and closed behind the open one.
    struct Completing {
        HMMIO hmmio;
        CString name;
        std::uint64_t seq;  // the file's place in the recording
        bool told;          // its failure has been noted already, or it is removed: nothing to tell
    };

    BOOL FailOpenFile(LPCTSTR lpszName);
    void CompleteFile(HMMIO hmmio, bool behind);
    bool RemoveEmptyFile(HMMIO hmmio, bool behind);
    // Hands the handle to its own thread to be completed: behind, it posts OnFileCompleted
    // when done; otherwise this waits for it.
    void HandOver(HMMIO hmmio, bool told, bool behind);
    void FinishCompletion(std::size_t i);  // of m_completing[i], waiting for it if need be
    void FinishCompletions();
    void WriteBuffer(const WAVEHDR& hdr);
    void AppendToFile(const WAVEHDR& hdr);
    void CommitSizes();
    void NoteWriteFailure(int nErrno);  // of the open file
    void NoteFileFailure(const CString& strName, int nErrno, std::uint64_t nSeq);
    void NoteLostAudio();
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
    std::unique_ptr<char[]> m_apBuffer[kBufferCount];  // each header's lpData, while capturing
    BOOL m_bStopping = FALSE;  // set by Stop: buffers still arriving are written, not requeued
    std::int32_t m_nGate = 0;  // -1 open; 0 or more closed, holding the opening sensitivity
    // The levels of the latest buffer, as GetLevels hands them out.
    std::int32_t m_nFullScale = 0;
    std::int32_t m_nPeakL = 0;
    std::int32_t m_nPeakR = 0;
    std::int32_t m_nMeanL = 0;
    std::int32_t m_nMeanR = 0;

    const std::uint64_t m_nMaxRiffSize;
    const DWORD m_nSyncMs;
    std::uint64_t m_nDataBytes = 0;  // [bytes] of samples that reached the open file
    CString m_strFileName;           // of the open file
    BOOL m_bFileFailed = FALSE;      // the open file takes nothing more
    BOOL m_bFileInCapture = FALSE;   // a capture has run while the open file was open
    FileIdentity m_fileId;           // the open file's, from its handle
    std::uint64_t m_nFilesOpened = 0;
    std::uint64_t m_nFileSeq = 0;    // the open file's place among them
    std::uint64_t m_nFailedSeq = 0;  // that of the file whose failure is told
    std::vector<Completing> m_completing;
    BOOL m_bWriteFailed = FALSE;
    CString m_strOpenFailure;
    CString m_strWriteFailure;
    CString m_strDeviceFailure;
    Input m_input = Input::kFlowing;
    CString m_strInputFailure;
    std::uint64_t m_nLostFrames = 0;   // [frames] since Start
    std::uint64_t m_nOverrunSeen = 0;  // [frames] of the device's counts already told
    std::uint64_t m_nDroppedSeen = 0;
    std::uint64_t m_nLateSeen = 0;
    std::uint64_t m_nInputLostSeen = 0;
    std::uint64_t m_nStalledSeen = 0;
};
