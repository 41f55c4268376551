// The recorder's one working window: settings, commands, the 200 ms meter tick and the
// meter painting. Commands are in RecorderDlg.cpp, the tick in RecorderDlgTick.cpp,
// the painting in RecorderDlgPaint.cpp.
#pragma once

#include "console/MeterGeometry.h"
#include "platform/winsys/Dialog.h"
#include "platform/winsys/String.h"

class CWaveRecord;
class CDC;

class CRecorderDlg : public CDialog {
public:
    explicit CRecorderDlg(CWnd* pParent = nullptr);
    ~CRecorderDlg() override;

    static const MessageMap& Messages();
    const MessageMap& GetMessageMap() const override { return Messages(); }

    // Whether a capture runs: RECORD disabled, STOP enabled, timer 1 on.
    bool IsRecording() const;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    void OnStop();
    void OnSelect();
    void OnNextFile();
    void OnShowNoise();
    void OnTimer(UINT_PTR nIDEvent);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnDestroy();

    BOOL OpenTrackFile(BOOL bNumbered);
    void InvalidateMeters();
    void DrawMeter(CDC* pDC, UINT nID, int nCount, int nHold);
    void DrawLamp(CDC* pDC, BOOL bSound);

public:
    // Tick state; see RecorderDlgTick.cpp for what moves each counter.
    int m_nIdleTicks = 0;   // ticks without sound since the file opened; -1 once heard
    int m_nQuietTicks = 0;  // consecutive quiet ticks
    int m_nTrackNo = 0;
    int m_nBarR = 0, m_nBarL = 0;            // peak bar [segments], decaying
    int m_nNoiseR = 0, m_nNoiseL = 0;        // mean scaled by the noise sensitivity
    int m_nHoldR = 0, m_nHoldL = 0;          // peak-hold segment index
    int m_nHoldTimeR = 0, m_nHoldTimeL = 0;  // [ticks] before the hold is renewed
    CWaveRecord* m_pRecord = nullptr;

    // Settings, bound to the controls by DoDataExchange.
    int m_nRate = 3;      // 0..3: 8000, 11025, 22050, 44100 Hz
    int m_nChannels = 1;  // 0 mono, 1 stereo
    int m_nBits = 1;      // 0: 8 bits, 1: 16 bits
    CString m_strFile;
    int m_bAutoSplit = 0;
    int m_nGap = 10;    // gap slider, 1..20
    int m_nNoise = 10;  // noise sensitivity slider, 1..20
    int m_bSkipSilence = 0;
    int m_bShowNoise = 0;
    HICON m_hIcon = nullptr;

private:
    void SetRecordingButtons(bool recording);
    void SplitTrack();

    bool m_bOpeningSplit = false;  // a split's file open (and its message) is under way
    meter::Face m_shownFace;       // the meters and lamp as last invalidated for painting
};
