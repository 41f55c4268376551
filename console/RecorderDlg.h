// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's one working window: settings, commands, the 200 ms meter tick and the
// meter painting. Commands are in RecorderDlg.cpp, the tick in RecorderDlgTick.cpp,
// the painting in RecorderDlgPaint.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/TrackFileLimit.h"
#include "console/MeterGeometry.h"
#include "platform/winsys/Dialog.h"
#include "platform/winsys/String.h"

class CWaveRecord;
class CDC;

class CRecorderDlg : public CDialog {
    // How a file opened during a recording relates to the one before it.
    enum class NextFile {
        kNewTrack,      // a split or NEXT FILE: gated again, counted as a new file
        kContinuation,  // the 4 GiB rollover: the same audio goes on, nothing dropped
    };

public:
    explicit CRecorderDlg(CWnd* pParent = nullptr);
    // nMaxRiffSize: where a track file is full [bytes of RIFF size]; smaller only in tests.
    CRecorderDlg(CWnd* pParent, std::uint64_t nMaxRiffSize);
    ~CRecorderDlg() override;

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Whether a capture runs: RECORD disabled, STOP enabled, timer 1 on.
    bool IsRecording() const;

    // What the ticks have made of the input: the counters, the meter values and the track
    // number. Read by tests and benchmarks of the tick arithmetic, where reading it back
    // from pixels and files would say less about which value went wrong.
    struct TickState {
        int idleTicks, quietTicks, trackNo;
        int barL, barR, holdL, holdR, noiseL, noiseR;
    };
    TickState GetTickState() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnStop();
    void OnSelect();
    void OnNextFile();
    void OnShowNoise();
    void OnTimer(UINT_PTR nIDEvent);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();
    LRESULT OnTrackFull(WPARAM wParam, LPARAM lParam);
    LRESULT OnInputBack(WPARAM wParam, LPARAM lParam);
    LRESULT OnShowFileFailure(WPARAM wParam, LPARAM lParam);

    BOOL OpenTrackFile(BOOL bNumbered) { return OpenTrackFile(bNumbered, NextFile::kNewTrack); }
    BOOL OpenTrackFile(BOOL bNumbered, NextFile kind);
    void InvalidateMeters();
    void DrawMeter(CDC* pDC, UINT nID, int nCount, int nHold);
    void DrawLamp(CDC* pDC, BOOL bSound);

private:
    void SetRecordingButtons(bool recording);
    // The automatic split, NEXT FILE and the rollover: completes the current file and opens
    // the next numbered one while the capture runs on.
    void ContinueInNextFile(NextFile kind);
    // After STOP, the automatic stop or EXIT: an input lost, a write failure and any audio
    // lost.
    void ReportEndOfRecording();
    // The meters' levels and the lamp's name for assistive technologies
    // (RecorderDlgAccess.cpp): set up once, then told what changes from the face shown.
    void InitAccessibility();
    void AnnounceFace(const meter::Face& face);

    // Tick state; see RecorderDlgTick.cpp for what moves each counter.
    int m_nIdleTicks = 0;   // ticks without sound since the file opened; -1 once heard
    int m_nQuietTicks = 0;  // consecutive quiet ticks
    int m_nTrackNo = 0;
    int m_nBarR = 0, m_nBarL = 0;            // peak bar [segments], decaying
    int m_nNoiseR = 0, m_nNoiseL = 0;        // mean scaled by the noise sensitivity
    int m_nHoldR = 0, m_nHoldL = 0;          // peak-hold segment index
    int m_nHoldTimeR = 0, m_nHoldTimeL = 0;  // [ticks] before the hold is renewed
    std::unique_ptr<CWaveRecord> m_pRecord;  // from OnInitDialog until the window goes

    // Settings, bound to the controls by DoDataExchange.
    int m_nRate = 3;      // 0..3: 8000, 11025, 22050, 44100 Hz
    int m_nChannels = 1;  // 0 mono, 1 stereo
    int m_nBits = 1;      // 0: 8 bits, 1: 16 bits
    CString m_strFile;
    int m_bAutoSplit = 0;
    int m_nGap = meter::kSliderStart;    // gap slider, kSliderMin..kSliderMax
    int m_nNoise = meter::kSliderStart;  // noise sensitivity slider, the same range
    int m_bSkipSilence = 0;
    int m_bShowNoise = 0;
    HICON m_hIcon = nullptr;

    // A next file's open (or its failure message) is under way: no further one starts.
    bool m_bOpeningNext = false;
    bool m_bFailurePending = false;  // a rollover's failure message is posted, not yet shown
    const std::uint64_t m_nMaxRiffSize = track_file::kMaxRiffSize;
    meter::Face m_shownFace;  // the meters and lamp as last invalidated for painting

    // Held from OnInitDialog on, for the tick and the paint: looking controls up by id
    // each time cost more than the rest of a quiet tick.
    CWnd* m_pNoiseSlider = nullptr;
    CWnd* m_pGapSlider = nullptr;
    CWnd* m_pMeterL = nullptr;
    CWnd* m_pMeterR = nullptr;
    CWnd* m_pLamp = nullptr;
    // The frame of a meter or the lamp, in client pixels.
    CRect FrameOf(UINT nID) const;
    // The lamp's painted area in device pixels at a ratio (1: client pixels).
    CRect LampOf(double ratio) const;
};
