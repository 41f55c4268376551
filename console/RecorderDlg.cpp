// SPDX-License-Identifier: GPL-3.0-or-later
#include "console/RecorderDlg.h"

#include <string>

#include "capture/WaveRecord.h"
#include "console/MeterTick.h"
#include "console/NextTrackName.h"
#include "platform/process/Translate.h"
#include "platform/winsys/FileDialog.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

constexpr UINT_PTR kMeterTimer = 1;

// Radio indices to the capture format.
constexpr int kRates[] = {8000, 11025, 22050, 44100};
constexpr int kChannels[] = {1, 2};
constexpr int kBits[] = {8, 16};

constexpr const char* kFileMessage = "WAVEファイルを作成できませんでした";
constexpr const char* kStartMessage = "録音が開始できませんでした";
constexpr const char* kWriteMessage = "WAVEファイルに書き込めませんでした";
constexpr const char* kLostMessage = "%1秒分の音声を録音できませんでした";
constexpr const char* kInputLostMessage = "録音の入力が失われました";
constexpr const char* kNoNameReason = "ファイル名が入力されていません";

// A rollover's failed open is told once the buffer that caused it has been handled.
constexpr UINT WM_SHOWFILEFAILURE = WM_USER + 0x101;

// The message in the user's language, and on a second line why.
CString WithReason(LPCTSTR lpszMessage, const CString& reason) {
    std::string text = AfxTranslate(lpszMessage);
    if (!reason.IsEmpty()) text += "\n" + reason.str();
    return CString(std::move(text));
}

// Seconds to one decimal, rounded up so that a loss never reads as 0.0.
CString LostSeconds(std::uint64_t frames, DWORD rate) {
    const std::uint64_t tenths = rate == 0 ? 0 : (frames * 10 + rate - 1) / rate;
    CString text;
    text.Format("%llu.%llu", static_cast<unsigned long long>(tenths / 10),
                static_cast<unsigned long long>(tenths % 10));
    return text;
}

}  // namespace

CRecorderDlg::CRecorderDlg(CWnd* pParent) : CRecorderDlg(pParent, track_file::kMaxRiffSize) {}

CRecorderDlg::CRecorderDlg(CWnd* pParent, std::uint64_t nMaxRiffSize)
    : CDialog(IDD_TUVLAN_DIALOG, pParent), m_nMaxRiffSize(nMaxRiffSize) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CRecorderDlg::~CRecorderDlg() = default;

// The recorder goes with the dialog's window, while its own hidden window still exists:
// its teardown stops a capture still running and finalises a file still open.
void CRecorderDlg::OnDestroy() {
    // Stopped while the recorder is still ours, so that a rollover at this moment still
    // finds it.
    if (m_pRecord) m_pRecord->Stop();
    m_pRecord.reset();
}

const MessageMap& CRecorderDlg::Messages() {
    static const MessageMap map(&CDialog::Messages,
                                {
                                    OnWmSysCommand(&CRecorderDlg::OnSysCommand),
                                    OnWmPaint(&CRecorderDlg::OnPaint),
                                    OnWmQueryDragIcon(&CRecorderDlg::OnQueryDragIcon),
                                    OnWmTimer(&CRecorderDlg::OnTimer),
                                    OnWmDestroy(&CRecorderDlg::OnDestroy),
                                    OnMessage(WRM_TRACKFULL, &CRecorderDlg::OnTrackFull),
                                    OnMessage(WRM_INPUTBACK, &CRecorderDlg::OnInputBack),
                                    OnMessage(WM_SHOWFILEFAILURE, &CRecorderDlg::OnShowFileFailure),
                                    OnBnClicked(IDC_STOP, &CRecorderDlg::OnStop),
                                    OnBnClicked(IDC_SELECT, &CRecorderDlg::OnSelect),
                                    OnBnClicked(IDC_NEXTFILE, &CRecorderDlg::OnNextFile),
                                    OnBnClicked(IDC_SHOWNOISE, &CRecorderDlg::OnShowNoise),
                                });
    return map;
}

void CRecorderDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_RATE_8K, m_nRate);
    DDX_Radio(pDX, IDC_MONO, m_nChannels);
    DDX_Radio(pDX, IDC_BITS_8, m_nBits);
    DDX_Text(pDX, IDC_FILE, m_strFile);
    DDX_Check(pDX, IDC_AUTOSPLIT, m_bAutoSplit);
    DDX_Slider(pDX, IDC_GAP, m_nGap);
    DDX_Slider(pDX, IDC_NOISE, m_nNoise);
    DDX_Check(pDX, IDC_SKIPSILENCE, m_bSkipSilence);
    DDX_Check(pDX, IDC_SHOWNOISE, m_bShowNoise);
}

BOOL CRecorderDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    CString strAboutMenu;
    strAboutMenu.LoadString(IDS_ABOUTBOX);
    if (CMenu* pSysMenu = GetSystemMenu(FALSE); pSysMenu != nullptr && !strAboutMenu.IsEmpty()) {
        pSysMenu->AppendMenu(MF_SEPARATOR);
        pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
    }

    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_pRecord = std::make_unique<CWaveRecord>(this, m_nMaxRiffSize);

    GetDlgItem(IDC_STOP)->ModifyStyle(0, WS_DISABLED);

    for (UINT id : {IDC_GAP, IDC_NOISE}) {
        SendDlgItemMessage(id, TBM_SETRANGEMIN, TRUE, meter::kSliderMin);
        SendDlgItemMessage(id, TBM_SETRANGEMAX, TRUE, meter::kSliderMax);
    }
    m_pNoiseSlider = GetDlgItem(IDC_NOISE);
    m_pGapSlider = GetDlgItem(IDC_GAP);
    m_pMeterL = GetDlgItem(IDC_METER_L);
    m_pMeterR = GetDlgItem(IDC_METER_R);
    m_pLamp = GetDlgItem(IDC_LAMP);
    InitAccessibility();
    return TRUE;
}

bool CRecorderDlg::IsRecording() const {
    return m_pRecord != nullptr && m_pRecord->IsCapturing();
}

CRecorderDlg::TickState CRecorderDlg::GetTickState() const {
    return {.idleTicks = m_nIdleTicks,
            .quietTicks = m_nQuietTicks,
            .trackNo = m_nTrackNo,
            .barL = m_nBarL,
            .barR = m_nBarR,
            .holdL = m_nHoldL,
            .holdR = m_nHoldR,
            .noiseL = m_nNoiseL,
            .noiseR = m_nNoiseR};
}

// Opens the file named in the box, or the next numbered one. While a capture runs, the
// file describes the running capture's format, whatever the radio buttons show by now.
// A continuation (the rollover) opens with the gate open and keeps the tick's counters:
// the same audio goes on, and none of it may be dropped.
BOOL CRecorderDlg::OpenTrackFile(BOOL bNumbered, NextFile kind) {
    UpdateData(TRUE);

    CString name = m_strFile;
    if (bNumbered) {
        TrackName next = NextTrackName(name, m_nTrackNo);
        name = next.name;
        m_nTrackNo = next.trackNo;
        SetDlgItemText(IDC_FILE, name);
    }

    const int gate = m_bSkipSilence && kind == NextFile::kNewTrack ? m_nNoise : -1;
    int channels = kChannels[m_nChannels];
    int rate = kRates[m_nRate];
    int bits = kBits[m_nBits];
    if (IsRecording()) {
        const WAVEFORMATEX& wfx = m_pRecord->GetFormat();
        channels = wfx.nChannels;
        rate = static_cast<int>(wfx.nSamplesPerSec);
        bits = wfx.wBitsPerSample;
    }
    // The system's reason for an empty name would read `"": No such file or directory`.
    if (name.IsEmpty()) {
        MessageBox(WithReason(kFileMessage, CString(AfxTranslate(kNoNameReason))));
        return FALSE;
    }
    if (!m_pRecord->OpenFile(name, channels, rate, bits, gate)) {
        if (kind == NextFile::kContinuation) {
            // Inside a buffer's handling no message loop may run: the box comes after it.
            m_bFailurePending = true;
            PostMessage(WM_SHOWFILEFAILURE);
        } else {
            MessageBox(WithReason(kFileMessage, m_pRecord->GetOpenFailureReason()));
        }
        return FALSE;
    }
    if (kind == NextFile::kNewTrack) m_nIdleTicks = 0;
    return TRUE;
}

// While a failed open shows its message, ticks keep coming with a split still due; the
// flag keeps them (and the rollover) from starting further opens and further messages.
void CRecorderDlg::ContinueInNextFile(NextFile kind) {
    if (m_bOpeningNext) return;
    m_bOpeningNext = true;
    m_pRecord->CloseFile();
    OpenTrackFile(TRUE, kind);
    if (kind == NextFile::kNewTrack) m_nQuietTicks = 0;
    // A deferred failure message keeps the flag until it has been answered.
    if (!m_bFailurePending) m_bOpeningNext = false;
}

LRESULT CRecorderDlg::OnTrackFull(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (m_pRecord) ContinueInNextFile(NextFile::kContinuation);
    return 0;
}

// The capture goes on in the next numbered file, as NEXT FILE names it. It continues the
// same recording: not gated again, and the tick's counts go on, so that nothing captured
// after the outage is dropped and the outage itself never stops the recording.
LRESULT CRecorderDlg::OnInputBack(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    if (IsRecording()) ContinueInNextFile(NextFile::kContinuation);
    return 0;
}

LRESULT CRecorderDlg::OnShowFileFailure(WPARAM /*wParam*/, LPARAM /*lParam*/) {
    MessageBox(WithReason(kFileMessage, m_pRecord->GetOpenFailureReason()));
    m_bFailurePending = false;
    m_bOpeningNext = false;
    return 0;
}

// RECORD. Replaces the default OK so that Enter never closes the recorder.
void CRecorderDlg::OnOK() {
    if (IsRecording()) return;  // RECORD is disabled then; Enter must not restart

    UpdateData(TRUE);
    m_nTrackNo = 0;
    m_nQuietTicks = 0;
    if (!OpenTrackFile(m_bAutoSplit)) return;

    if (!m_pRecord->Start()) {
        m_pRecord->DiscardFile();  // it never took its name: a file of that name is as it was
        MessageBox(WithReason(kStartMessage, m_pRecord->GetDeviceFailureReason()));
        return;
    }
    SetRecordingButtons(true);
    SetTimer(kMeterTimer, static_cast<UINT>(meter::kTickMs), nullptr);
}

// EXIT, Escape and the close box end a recording as STOP does, so that its messages are
// seen while the window is still there, then end the dialog.
void CRecorderDlg::OnCancel() {
    if (IsRecording()) OnStop();
    CDialog::OnCancel();
}

void CRecorderDlg::OnStop() {
    m_pRecord->Stop();
    SetRecordingButtons(false);
    KillTimer(kMeterTimer);
    m_nBarR = m_nBarL = 0;
    m_nNoiseR = m_nNoiseL = 0;
    m_nHoldR = m_nHoldL = 0;
    InvalidateMeters();
    ReportEndOfRecording();
}

void CRecorderDlg::ReportEndOfRecording() {
    if (m_pRecord->IsInputLost())
        MessageBox(WithReason(kInputLostMessage, m_pRecord->GetInputFailureReason()));
    if (m_pRecord->HasWriteFailed())
        MessageBox(WithReason(kWriteMessage, m_pRecord->GetWriteFailureReason()));
    if (const std::uint64_t lost = m_pRecord->GetLostFrames(); lost > 0) {
        const CString seconds = LostSeconds(lost, m_pRecord->GetFormat().nSamplesPerSec);
        MessageBox(AfxFormatStrings(AfxTranslate(kLostMessage), {seconds}));
    }
}

// Finalises the current file and continues in the next numbered one; the capture runs on.
// While idle there is nothing to continue, so no file is created.
void CRecorderDlg::OnNextFile() {
    // While the input is lost nothing flows into a file: the next one opens when it is back.
    if (!IsRecording() || m_pRecord->IsInputLost()) return;
    ContinueInNextFile(NextFile::kNewTrack);
}

void CRecorderDlg::OnSelect() {
    CFileDialog dlg(TRUE, "wav", "Track", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Wave File (*.wav)|*.wav|", this);
    if (dlg.DoModal() == IDOK) {
        m_strFile = dlg.GetPathName();
        SetDlgItemText(IDC_FILE, m_strFile);
    }
}

void CRecorderDlg::OnShowNoise() {
    UpdateData(TRUE);
}

void CRecorderDlg::OnSysCommand(UINT nID, LPARAM lParam) {
    // The About box belongs to the application shell; the command is routed to it.
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        AfxGetApp()->OnCmdMsg(IDM_ABOUTBOX);
    } else {
        CDialog::OnSysCommand(nID, lParam);
    }
}

// Only what looks different from the last invalidation is repainted: each segment that
// turns on or off and the lamp, all inside their frames, without erasing. A tick that
// changes nothing on screen (silence, idle) repaints nothing.
void CRecorderDlg::InvalidateMeters() {
    const meter::Face face =
        meter::ShownFace(m_bShowNoise, m_nBarL, m_nHoldL, m_nBarR, m_nHoldR, m_nNoiseL, m_nNoiseR);
    const struct {
        UINT id;
        std::uint32_t changed;
    } meters[] = {{IDC_METER_L, face.litL ^ m_shownFace.litL},
                  {IDC_METER_R, face.litR ^ m_shownFace.litR}};
    // Laid out in device pixels as they are painted; each invalidated in the client pixels
    // it touches.
    const double ratio = GetDevicePixelRatio();
    for (const auto& m : meters) {
        if (m.changed == 0) continue;
        const CRect frame = meter::ToDevice(FrameOf(m.id), ratio);
        for (int i = 0; i < meter::kSegments; ++i) {
            if (!(m.changed >> i & 1)) continue;
            const CRect rect = meter::Covering(meter::SegmentRect(frame, i), ratio);
            InvalidateRect(&rect, FALSE);
        }
    }
    if (face.sound != m_shownFace.sound) {
        const CRect rect = meter::Covering(LampOf(ratio), ratio);
        InvalidateRect(&rect, FALSE);
    }
    AnnounceFace(face);
    m_shownFace = face;
}

// The disabled style alone neither repaints nor notifies, so each button is redrawn now.
void CRecorderDlg::SetRecordingButtons(bool recording) {
    const auto setDisabled = [this](UINT id, bool disabled) {
        CWnd* button = GetDlgItem(id);
        if (disabled) {
            button->ModifyStyle(0, WS_DISABLED);
        } else {
            button->ModifyStyle(WS_DISABLED, 0);
        }
        button->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    };
    setDisabled(IDOK, recording);
    setDisabled(IDC_STOP, !recording);
}
