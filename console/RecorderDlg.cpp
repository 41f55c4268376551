#include "console/RecorderDlg.h"

#include "capture/WaveRecord.h"
#include "console/NextTrackName.h"
#include "platform/winsys/FileDialog.h"
#include "platform/winsys/WinApp.h"
#include "res/Resource.h"

namespace {

constexpr UINT_PTR kMeterTimer = 1;
constexpr UINT kTickMs = 200;

// Radio indices to the capture format.
constexpr int kRates[] = {8000, 11025, 22050, 44100};
constexpr int kChannels[] = {1, 2};
constexpr int kBits[] = {8, 16};

constexpr const char* kFileMessage = "WAVEファイルを作成できませんでした";
constexpr const char* kStartMessage = "録音が開始できませんでした";

}  // namespace

CRecorderDlg::CRecorderDlg(CWnd* pParent) : CDialog(IDD_TUVLAN_DIALOG, pParent) {
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CRecorderDlg::~CRecorderDlg() {
    delete m_pRecord;
}

// The recorder goes with the dialog's window, while its own hidden window still exists:
// its teardown stops a capture still running and finalises a file still open.
void CRecorderDlg::OnDestroy() {
    delete m_pRecord;
    m_pRecord = nullptr;
}

const MessageMap& CRecorderDlg::Messages() {
    static const MessageMap map(&CDialog::Messages,
                                {
                                    OnWmSysCommand(&CRecorderDlg::OnSysCommand),
                                    OnWmPaint(&CRecorderDlg::OnPaint),
                                    OnWmQueryDragIcon(&CRecorderDlg::OnQueryDragIcon),
                                    OnWmTimer(&CRecorderDlg::OnTimer),
                                    OnWmDestroy(&CRecorderDlg::OnDestroy),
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

    m_pRecord = new CWaveRecord(this);

    GetDlgItem(IDC_STOP)->ModifyStyle(0, WS_DISABLED);

    for (UINT id : {IDC_GAP, IDC_NOISE}) {
        SendDlgItemMessage(id, TBM_SETRANGEMIN, TRUE, 1);
        SendDlgItemMessage(id, TBM_SETRANGEMAX, TRUE, 20);
    }
    return TRUE;
}

bool CRecorderDlg::IsRecording() const {
    return m_pRecord != nullptr && m_pRecord->IsCapturing();
}

// Opens the file named in the box, or the next numbered one. While a capture runs, the
// file describes the running capture's format, whatever the radio buttons show by now.
BOOL CRecorderDlg::OpenTrackFile(BOOL bNumbered) {
    UpdateData(TRUE);

    CString name = m_strFile;
    if (bNumbered) {
        TrackName next = NextTrackName(name, m_nTrackNo);
        name = next.name;
        m_nTrackNo = next.trackNo;
        SetDlgItemText(IDC_FILE, name);
    }

    const int gate = m_bSkipSilence ? m_nNoise : -1;
    int channels = kChannels[m_nChannels];
    int rate = kRates[m_nRate];
    int bits = kBits[m_nBits];
    if (IsRecording()) {
        const WAVEFORMATEX& wfx = m_pRecord->GetFormat();
        channels = wfx.nChannels;
        rate = static_cast<int>(wfx.nSamplesPerSec);
        bits = wfx.wBitsPerSample;
    }
    if (!m_pRecord->OpenFile(name, channels, rate, bits, gate)) {
        MessageBox(kFileMessage);
        return FALSE;
    }
    m_nIdleTicks = 0;
    return TRUE;
}

// RECORD. Replaces the default OK so that Enter never closes the recorder.
void CRecorderDlg::OnOK() {
    if (IsRecording()) return;  // RECORD is disabled then; Enter must not restart

    UpdateData(TRUE);
    m_nTrackNo = 0;
    m_nQuietTicks = 0;
    if (!OpenTrackFile(m_bAutoSplit)) return;

    if (!m_pRecord->Start()) {
        m_pRecord->CloseFile();
        MessageBox(kStartMessage);
        return;
    }
    SetRecordingButtons(true);
    SetTimer(kMeterTimer, kTickMs, nullptr);
}

void CRecorderDlg::OnStop() {
    m_pRecord->Stop();
    SetRecordingButtons(false);
    KillTimer(kMeterTimer);
    m_nBarR = m_nBarL = 0;
    m_nNoiseR = m_nNoiseL = 0;
    m_nHoldR = m_nHoldL = 0;
    InvalidateMeters();
}

// Finalises the current file and continues in the next numbered one; the capture runs on.
// While idle there is nothing to continue, so no file is created.
void CRecorderDlg::OnNextFile() {
    if (!IsRecording()) return;
    m_pRecord->CloseFile();
    OpenTrackFile(TRUE);
    m_nQuietTicks = 0;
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
    const auto frameOf = [this](UINT id) {
        CRect rect;
        GetDlgItem(id)->GetWindowRect(&rect);
        ScreenToClient(&rect);
        return rect;
    };
    const struct {
        UINT id;
        std::uint32_t changed;
    } meters[] = {{IDC_METER_L, face.litL ^ m_shownFace.litL},
                  {IDC_METER_R, face.litR ^ m_shownFace.litR}};
    for (const auto& m : meters) {
        if (m.changed == 0) continue;
        const CRect frame = frameOf(m.id);
        for (int i = 0; i < meter::kSegments; ++i) {
            if (!(m.changed >> i & 1)) continue;
            const CRect rect = meter::SegmentRect(frame, i);
            InvalidateRect(&rect, FALSE);
        }
    }
    if (face.sound != m_shownFace.sound) {
        const CRect rect = meter::LampRect(frameOf(IDC_LAMP));
        InvalidateRect(&rect, FALSE);
    }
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
