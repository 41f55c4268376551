// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WaveRecord.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <system_error>
#include <utility>

#include "capture/AnalyseBuffer.h"
#include "capture/LeadingSilenceGate.h"
#include "capture/LostAudio.h"
#include "platform/mm/Mmio.h"
#include "platform/mm/WaveIn.h"
#include "platform/winsys/WinApp.h"

namespace {

constexpr DWORD kFormatRecordBytes = 16;  // the PCM format record, no extra-size field

// A file completing behind the open one has been synced and closed.
constexpr UINT WRM_FILECOMPLETED = WM_USER + 0x103;

// The file, in full, as messages name it.
std::filesystem::path FullPath(LPCTSTR lpszName) {
    std::error_code ec;
    std::filesystem::path path(lpszName != nullptr ? lpszName : "");
    if (!path.empty()) {
        const std::filesystem::path full = std::filesystem::absolute(path, ec);
        if (!ec) path = full.lexically_normal();
    }
    return path;
}

// "<the file, in full>": <the system's reason>, for the second line of a message.
CString FileReason(LPCTSTR lpszName, int nErrno) {
    CString reason;
    reason.Format("\"%s\": %s", FullPath(lpszName).c_str(), std::strerror(nErrno));
    return reason;
}

// <the input device>: <why>, for the second line of a message.
CString InputReason(const char* why) {
    CString reason;
    reason.Format("%s: %s", waveInGetInputName(), why);
    return reason;
}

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

// An undo step that runs when the scope is left, unless dismissed first.
template <class F>
class Undo {
public:
    explicit Undo(F f) : m_f(std::move(f)) {}
    ~Undo() {
        if (m_bArmed) m_f();
    }
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    void Dismiss() { m_bArmed = false; }

private:
    F m_f;
    bool m_bArmed = true;
};

}  // namespace

CWaveRecord::CWaveRecord(CWnd* pOwner, std::uint64_t nMaxRiffSize, DWORD nSyncMs)
    : m_pOwner(pOwner), m_nMaxRiffSize(nMaxRiffSize), m_nSyncMs(nSyncMs) {}

CWaveRecord::~CWaveRecord() {
    Stop();  // keeps the tail and closes the device before the file is finalised
    CloseFile();
}

const MessageMap& CWaveRecord::Messages() {
    static const MessageMap map(&CWnd::Messages,
                                {
                                    OnMessage(MM_WIM_DATA, &CWaveRecord::OnWaveInData),
                                    OnMessage(MM_WIM_LOST, &CWaveRecord::OnWaveInLost),
                                    OnMessage(MM_WIM_BACK, &CWaveRecord::OnWaveInBack),
                                    OnMessage(MM_WIM_GONE, &CWaveRecord::OnWaveInGone),
                                    OnMessage(WRM_FILECOMPLETED, &CWaveRecord::OnFileCompleted),
                                    OnMessage(MM_WIM_FLOWING, &CWaveRecord::OnWaveInFlowing),
                                });
    return map;
}

BOOL CWaveRecord::OpenFile(LPCTSTR lpszName, int nChannels, int nSamplesPerSec, int nBitsPerSample,
                           int nGate) {
    m_hmmio = mmioOpenA(lpszName, nullptr, MMIO_CREATE | MMIO_WRITE);
    if (m_hmmio == nullptr) {
        m_strOpenFailure = FileReason(lpszName, errno);
        return FALSE;
    }

    // The header reaches the file in one write, with the sizes of a file holding no sample:
    // whatever a power cut leaves of it, from then on, opens.
    mmioHoldWrites(m_hmmio);
    m_ckRiff = {};
    m_ckData = {};
    m_ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioCreateChunk(m_hmmio, &m_ckRiff, MMIO_CREATERIFF) != MMSYSERR_NOERROR)
        return FailOpenFile(lpszName);

    m_ckData.ckid = mmioFOURCC('f', 'm', 't', ' ');
    m_ckData.cksize = kFormatRecordBytes;
    if (mmioCreateChunk(m_hmmio, &m_ckData, 0) != MMSYSERR_NOERROR) return FailOpenFile(lpszName);

    m_wfx.wFormatTag = WAVE_FORMAT_PCM;
    m_wfx.nChannels = static_cast<WORD>(nChannels);
    m_wfx.nSamplesPerSec = static_cast<DWORD>(nSamplesPerSec);
    m_wfx.nBlockAlign = static_cast<WORD>(nChannels * (nBitsPerSample / 8));
    m_wfx.nAvgBytesPerSec = m_wfx.nBlockAlign * m_wfx.nSamplesPerSec;
    m_wfx.wBitsPerSample = static_cast<WORD>(nBitsPerSample);
    m_wfx.cbSize = 0;

    char record[kFormatRecordBytes];
    EncodeFormat(m_wfx, record);
    if (mmioWrite(m_hmmio, record, kFormatRecordBytes) != kFormatRecordBytes)
        return FailOpenFile(lpszName);
    mmioAscend(m_hmmio, &m_ckData, 0);

    // The same record serves the data chunk. Its size field, 16 as the record has it, is
    // committed to 0 before anything reaches the file: no header ever claims samples the
    // file lacks.
    m_ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioCreateChunk(m_hmmio, &m_ckData, 0) != MMSYSERR_NOERROR) return FailOpenFile(lpszName);

    m_nDataBytes = 0;
    m_bFileFailed = FALSE;
    m_bFileInCapture = m_hWaveIn != nullptr;
    // From here on the sizes in the file always describe the samples in it, so a file cut
    // short by a crash is a valid WAV of what it holds.
    if (mmioCommitSize(m_hmmio, &m_ckRiff) != MMSYSERR_NOERROR ||
        mmioCommitSize(m_hmmio, &m_ckData) != MMSYSERR_NOERROR ||
        mmioFlush(m_hmmio, 0) != MMSYSERR_NOERROR)
        return FailOpenFile(lpszName);
    // The file's own thread puts the header on stable storage, then gives the file its
    // name, and then syncs the samples every sync period, at no wait for the GUI thread; it
    // completes the file too. The name waits for the input: until it has opened, a file of
    // that name is left as it is (Start).
    mmioSyncInBackground(m_hmmio, m_nSyncMs);
    if (m_hWaveIn != nullptr) mmioPublish(m_hmmio);

    // In full, so that messages and a removal find this file whatever the folder is later.
    m_strFileName = FullPath(lpszName).c_str();
    m_fileId = {};
    if (mmioGetFileId(m_hmmio, &m_fileId.dev, &m_fileId.ino) == 0) m_fileId.known = true;
    m_nFileSeq = ++m_nFilesOpened;
    m_nGate = nGate;
    return TRUE;
}

// The file never took its name, so nothing of it is left, and a file of that name stays.
BOOL CWaveRecord::FailOpenFile(LPCTSTR lpszName) {
    m_strOpenFailure = FileReason(lpszName, errno);
    mmioClose(m_hmmio, 0);
    m_hmmio = nullptr;
    return FALSE;
}

void CWaveRecord::CloseFile() {
    // Only Stop ends the capture; until then the buffers must keep coming back.
    const bool behind = m_hWaveIn != nullptr && !m_bStopping && GetSafeHwnd() != nullptr;
    // Nothing is reported done while a file before it may still fail.
    if (!behind) FinishCompletions();
    if (m_hmmio == nullptr) return;
    HMMIO hmmio = std::exchange(m_hmmio, nullptr);
    // A header alone is no recording: nobody wants it left behind.
    if (!m_bFileInCapture || m_nDataBytes > 0 || !RemoveEmptyFile(hmmio, behind))
        CompleteFile(hmmio, behind);
}

// Only a plain file's: a device or a pipe written in place is never removed.
CWaveRecord::FileIdentity CWaveRecord::IdentifyFile(LPCTSTR lpszName) {
    struct stat st = {};
    if (::stat(lpszName, &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return {true, st.st_dev, st.st_ino};
}

bool CWaveRecord::NameIsOpenFile() const {
    const FileIdentity id = IdentifyFile(m_strFileName);
    return id.known && m_fileId.known && id.dev == m_fileId.dev && id.ino == m_fileId.ino;
}

void CWaveRecord::CompleteFile(HMMIO hmmio, bool behind) {
    int error = 0;
    if (mmioAscend(hmmio, &m_ckData, 0) != MMSYSERR_NOERROR ||
        mmioAscend(hmmio, &m_ckRiff, 0) != MMSYSERR_NOERROR)
        error = errno;
    // A file that failed before has been reported already; its sizes still match.
    const bool told = m_bFileFailed || error != 0;
    if (error != 0 && !m_bFileFailed) NoteFileFailure(m_strFileName, error, m_nFileSeq);
    HandOver(hmmio, told, behind);
}

// Removed first, so that nothing of it is left to sync; false when it stays, to be
// completed like any other.
bool CWaveRecord::RemoveEmptyFile(HMMIO hmmio, bool behind) {
    // A file that has not taken its name yet never will. One that has is removed only while
    // the name is still this file's: renamed, it may be another one's by now.
    if (mmioForgoName(hmmio) && (!NameIsOpenFile() || ::unlink(m_strFileName) != 0)) return false;
    std::fprintf(stderr, "%s: \"%s\" removed: no audio reached it\n", AfxGetAppName(),
                 static_cast<LPCTSTR>(m_strFileName));
    // Closing waits for a sync the handle's thread has under way, which a slow disk may
    // hold: behind a capture, that thread closes it.
    if (behind) {
        HandOver(hmmio, true, true);
    } else {
        mmioClose(hmmio, 0);
    }
    return true;
}

// The file's own thread syncs and closes it. Behind a capture it posts OnFileCompleted
// when done; otherwise this waits for it, as for every file completing before it.
void CWaveRecord::HandOver(HMMIO hmmio, bool told, bool behind) {
    m_completing.push_back({hmmio, m_strFileName, m_nFileSeq, told});
    std::function<void()> done;
    if (behind) {
        // PostMessage is safe from any thread and drops what is posted to a window gone.
        done = [hwnd = GetSafeHwnd(), hmmio] {
            ::PostMessage(hwnd, WRM_FILECOMPLETED, 0, reinterpret_cast<LPARAM>(hmmio));
        };
    }
    mmioComplete(hmmio, std::move(done));
    if (!behind) FinishCompletions();
}

LRESULT CWaveRecord::OnFileCompleted(WPARAM /*wParam*/, LPARAM lParam) {
    for (std::size_t i = 0; i < m_completing.size(); ++i) {
        if (m_completing[i].hmmio == reinterpret_cast<HMMIO>(lParam)) {
            FinishCompletion(i);
            break;
        }
    }
    return 0;
}

void CWaveRecord::FinishCompletion(std::size_t i) {
    const Completing c = m_completing[i];
    m_completing.erase(m_completing.begin() + static_cast<std::ptrdiff_t>(i));
    if (mmioClose(c.hmmio, 0) != MMSYSERR_NOERROR && !c.told) NoteFileFailure(c.name, errno, c.seq);
}

void CWaveRecord::FinishCompletions() {
    while (!m_completing.empty()) FinishCompletion(0);
}

void CWaveRecord::DiscardFile() {
    if (m_hmmio == nullptr) return;
    if (m_nDataBytes > 0) {
        CloseFile();
        return;
    }
    // Before a capture it has not taken its name: a file of that name is as it was.
    HMMIO hmmio = std::exchange(m_hmmio, nullptr);
    if (mmioForgoName(hmmio) && NameIsOpenFile()) ::unlink(m_strFileName);
    mmioClose(hmmio, 0);
}

BOOL CWaveRecord::Start() {
    if (m_hWaveIn != nullptr) return FALSE;  // one capture at a time
    if (!Create(nullptr, "WaveRecord", WS_CHILD, CRect(0, 0, 0, 0), m_pOwner, 0)) return FALSE;
    // Until the capture runs, leaving undoes what was done so far, the latest step first.
    Undo destroyWindow([this] { DestroyWindow(); });  // discards what the reset posted
    const MMRESULT opened =
        waveInOpen(&m_hWaveIn, WAVE_MAPPER, &m_wfx, reinterpret_cast<DWORD_PTR>(GetSafeHwnd()), 0,
                   CALLBACK_WINDOW);
    if (opened != MMSYSERR_NOERROR) {
        const char* why = waveInGetSystemErrorText();
        if (why[0] != '\0') {
            m_strDeviceFailure = InputReason(why);
        } else {
            m_strDeviceFailure.Format("%s: wave input error %u", waveInGetInputName(), opened);
        }
        m_hWaveIn = nullptr;
        return FALSE;
    }
    Undo closeDevice([this] {
        waveInClose(m_hWaveIn);
        m_hWaveIn = nullptr;
    });
    int allocated = 0;
    Undo releaseBuffers([this, &allocated] { ReleaseBuffers(allocated); });
    Undo reset([this] { waveInReset(m_hWaveIn); });  // hands back what was queued

    const DWORD size = BufferBytes();  // half a second, not rounded to whole frames
    bool queued = true;
    for (int i = 0; i < kBufferCount && queued; ++i) {
        WAVEHDR& hdr = m_aHdr[i];
        hdr = {};
        m_apBuffer[i].reset(new (std::nothrow) char[size]);
        if (!m_apBuffer[i]) {
            queued = false;
            break;
        }
        ++allocated;
        hdr.lpData = m_apBuffer[i].get();
        hdr.dwBufferLength = size;
        hdr.dwUser = static_cast<DWORD_PTR>(i);
        queued = waveInPrepareHeader(m_hWaveIn, &hdr, sizeof hdr) == MMSYSERR_NOERROR &&
                 waveInAddBuffer(m_hWaveIn, &hdr, sizeof hdr) == MMSYSERR_NOERROR;
    }
    if (!queued || waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
        m_strDeviceFailure =
            InputReason(queued ? "the capture did not start" : "no memory for the buffers");
        return FALSE;
    }
    reset.Dismiss();
    releaseBuffers.Dismiss();
    closeDevice.Dismiss();
    destroyWindow.Dismiss();

    // The input is open: the file takes its name, replacing one that had it.
    if (m_hmmio != nullptr) mmioPublish(m_hmmio);
    m_bStopping = FALSE;
    m_bWriteFailed = FALSE;
    m_bFileInCapture = m_hmmio != nullptr;
    m_input = Input::kFlowing;
    m_nLostFrames = m_nOverrunSeen = m_nDroppedSeen = m_nLateSeen = m_nInputLostSeen = 0;
    m_nStalledSeen = 0;
    m_nPeakL = m_nPeakR = m_nMeanL = m_nMeanR = 0;
    m_nFullScale = (1 << m_wfx.wBitsPerSample) / 2;
    return TRUE;
}

BOOL CWaveRecord::Stop() {
    if (m_hWaveIn == nullptr) return TRUE;
    m_bStopping = TRUE;
    // The device reads out what it still holds and hands back the partly filled buffer;
    // that buffer and every one posted before it are written now, in order.
    waveInStop(m_hWaveIn);
    DeliverPostedMessages();
    waveInReset(m_hWaveIn);  // the empty ones; their notifications go with the window
    NoteLostAudio();         // after the reset, which lets a late read-out end first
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
        // A buffer the device still holds is left to it for good rather than freed under it.
        if (waveInUnprepareHeader(m_hWaveIn, &hdr, sizeof hdr) != MMSYSERR_NOERROR) {
            static_cast<void>(m_apBuffer[i].release());
            continue;
        }
        m_apBuffer[i].reset();
        hdr.lpData = nullptr;
    }
}

void CWaveRecord::GetLevels(LevelSnapshot* pLevels) const {
    *pLevels = {m_nFullScale, m_nPeakL, m_nPeakR, m_nMeanL, m_nMeanR};
}

LRESULT CWaveRecord::OnWaveInData(WPARAM /*wParam*/, LPARAM lParam) {
    auto* pHdr = reinterpret_cast<WAVEHDR*>(lParam);
    if (m_hWaveIn == nullptr) return 0;
    if (waveInUnprepareHeader(m_hWaveIn, pHdr, sizeof *pHdr) != MMSYSERR_NOERROR) return 0;

    const BufferLevels levels =
        AnalyseBuffer(reinterpret_cast<const BYTE*>(pHdr->lpData), pHdr->dwBytesRecorded, m_wfx);
    m_nPeakL = levels.peakL;
    m_nPeakR = levels.peakR;
    m_nMeanL = levels.meanL;
    m_nMeanR = levels.meanR;

    NoteLostAudio();

    if (pHdr->dwBytesRecorded > 0 && m_hmmio != nullptr) {
        if (m_nGate < 0) {
            WriteBuffer(*pHdr);
        } else if (leading_silence::Opens(m_nGate, m_nMeanL, m_nMeanR, m_nFullScale)) {
            WriteBuffer(*pHdr);
            m_nGate = -1;
        }
    }

    // Stop releases it: the capture has ended.
    if (m_bStopping) return 0;
    pHdr->dwBytesRecorded = 0;
    pHdr->dwFlags = 0;
    pHdr->dwLoops = 0;
    if (waveInPrepareHeader(m_hWaveIn, pHdr, sizeof *pHdr) == MMSYSERR_NOERROR)
        waveInAddBuffer(m_hWaveIn, pHdr, sizeof *pHdr);
    return 0;
}

// The buffer being filled at the loss came before this, so the file completed now holds
// every frame captured up to the loss. The meters read no input until it is back.
LRESULT CWaveRecord::OnWaveInLost(WPARAM /*wParam*/, LPARAM lParam) {
    if (m_hWaveIn == nullptr) return 0;
    NoteLostAudio();
    m_strInputFailure = InputReason(waveInGetSystemErrorText(lParam));
    std::fprintf(stderr, "%s: input lost: %s\n", AfxGetAppName(),
                 static_cast<LPCTSTR>(m_strInputFailure));
    m_input = Input::kLost;
    CloseFile();
    m_nPeakL = m_nPeakR = m_nMeanL = m_nMeanR = 0;
    return 0;
}

// The time it was lost is counted with the rest of the lost audio; the owner goes on in
// the next file, unless the capture is ending anyway.
LRESULT CWaveRecord::OnWaveInBack(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (m_hWaveIn == nullptr) return 0;
    NoteLostAudio();
    m_input = Input::kFlowing;
    if (!m_bStopping) m_pOwner->SendMessage(WRM_INPUTBACK);
    return 0;
}

LRESULT CWaveRecord::OnWaveInGone(WPARAM /*wParam*/, LPARAM lParam) {
    if (m_hWaveIn == nullptr) return 0;
    m_input = Input::kGivenUp;
    std::fprintf(stderr, "%s: input not back: %s\n", AfxGetAppName(),
                 static_cast<LPCTSTR>(InputReason(waveInGetSystemErrorText(lParam))));
    return 0;
}

// What the stall cost is told at once, not with the next buffer.
LRESULT CWaveRecord::OnWaveInFlowing(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    NoteLostAudio();
    return 0;
}

BOOL CWaveRecord::IsInputStalled() const {
    BOOL stalled = FALSE;
    return m_hWaveIn != nullptr && m_input == Input::kFlowing &&
           waveInGetStalled(m_hWaveIn, &stalled) == MMSYSERR_NOERROR && stalled;
}

// A buffer that would take the file past what its 32-bit sizes can state goes into the
// next file, which the owner opens now, so that none is dropped however fast they come.
void CWaveRecord::WriteBuffer(const WAVEHDR& hdr) {
    if (!track_file::Fits(m_ckData.dwDataOffset, m_nDataBytes, hdr.dwBytesRecorded,
                          m_nMaxRiffSize)) {
        m_pOwner->SendMessage(WRM_TRACKFULL);
        if (m_hmmio == nullptr) return;  // the next file could not be created; it says so
        if (!track_file::Fits(m_ckData.dwDataOffset, m_nDataBytes, hdr.dwBytesRecorded,
                              m_nMaxRiffSize)) {
            if (!m_bFileFailed) NoteWriteFailure(EFBIG);  // nobody continued it
            return;
        }
    }
    AppendToFile(hdr);
}

void CWaveRecord::AppendToFile(const WAVEHDR& hdr) {
    // After a failed write the file stays the clean prefix it is, without a hole.
    if (m_bFileFailed) return;
    if (const int e = mmioBackgroundSyncError(m_hmmio); e != 0) {
        NoteWriteFailure(e);
        return;
    }

    const LONG written = mmioWrite(m_hmmio, hdr.lpData, static_cast<LONG>(hdr.dwBytesRecorded));
    const int writeErrno = errno;
    if (written > 0) {
        m_nDataBytes += static_cast<std::uint64_t>(written);
        CommitSizes();
    }
    if (written != static_cast<LONG>(hdr.dwBytesRecorded) && !m_bFileFailed)
        NoteWriteFailure(writeErrno);
}

// Two small writes: the RIFF size first, so the data chunk never claims more than the
// RIFF chunk should the second one not happen.
void CWaveRecord::CommitSizes() {
    if (mmioCommitSize(m_hmmio, &m_ckRiff) != MMSYSERR_NOERROR ||
        mmioCommitSize(m_hmmio, &m_ckData) != MMSYSERR_NOERROR)
        NoteWriteFailure(errno);
}

// The file keeps what it has; the failure stays reported until the next Start, whatever
// files open meanwhile.
void CWaveRecord::NoteWriteFailure(int nErrno) {
    m_bFileFailed = TRUE;
    NoteFileFailure(m_strFileName, nErrno, m_nFileSeq);
}

// Files completed behind the capture may fail in any order; the one told is the earliest
// in the recording, as the message comes only once every file before it is done.
void CWaveRecord::NoteFileFailure(const CString& strName, int nErrno, std::uint64_t nSeq) {
    if (!m_bWriteFailed || nSeq < m_nFailedSeq) {
        m_strWriteFailure = FileReason(strName, nErrno != 0 ? nErrno : EIO);
        m_nFailedSeq = nSeq;
    }
    m_bWriteFailed = TRUE;
}

// Says on standard error, as it comes to light, how much audio the device could not
// deliver, and keeps the total for the end of the recording.
void CWaveRecord::NoteLostAudio() {
    WaveInCounters c;
    if (m_hWaveIn == nullptr || waveInGetCounters(m_hWaveIn, &c) != MMSYSERR_NOERROR) return;
    const DWORD rate = m_wfx.nSamplesPerSec;
    const struct {
        std::uint64_t counted;  // [frames] by the device so far
        std::uint64_t* told;    // [frames] of those already told
        const char* line;       // printf format: the program's name, then [ms]
    } losses[] = {
        {c.framesOverrun, &m_nOverrunSeen, "%s: overrun: at least %.0f ms of audio lost\n"},
        {c.framesDropped, &m_nDroppedSeen,
         "%s: %.0f ms of audio lost: no buffer was free to take it\n"},
        {c.framesLate, &m_nLateSeen,
         "%s: %.0f ms of audio lost: the input was read out too late\n"},
        {c.framesInputLost, &m_nInputLostSeen, "%s: input back: %.0f ms of audio lost\n"},
        {c.framesStalled, &m_nStalledSeen,
         "%s: %.0f ms of audio lost: the input delivered nothing\n"},
    };
    for (const auto& loss : losses) {
        const lost_audio::News news = lost_audio::Take(loss.counted, *loss.told, rate);
        if (news.frames == 0) continue;
        std::fprintf(stderr, loss.line, AfxGetAppName(), news.ms);
        m_nLostFrames += news.frames;
    }
}
