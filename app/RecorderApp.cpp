// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/RecorderApp.h"

#include "app/AboutDlg.h"
#include "app/ProgramEnd.h"
#include "console/MeterTick.h"
#include "console/RecorderDlg.h"
#include "platform/process/Translate.h"
#include "res/Resource.h"

// The one application object; the framework's entry point finds it.
CRecorderApp theApp;

BOOL CRecorderApp::InitInstance() {
    AfxEnableControlContainer();
    Enable3dControls();

    auto* dlg = new CRecorderDlg;
    m_pMainWnd = dlg;
    dlg->DoModal();

    // Destroying the dialog destroys its recorder, which completes a file still open.
    m_pMainWnd = nullptr;
    delete dlg;
    // The end the framework would go on to, unless a reader is still in the sound server.
    program_end::EndNowUnlessReadersEnded(ExitInstance());
    return FALSE;
}

BOOL CRecorderApp::OnCmdMsg(UINT nID) {
    switch (nID) {
        case IDM_ABOUTBOX:
            OnAppAbout();
            return TRUE;
        case ID_HELP:
            OnHelp();
            return TRUE;
        default:
            return CWinApp::OnCmdMsg(nID);
    }
}

void CRecorderApp::OnAppAbout() {
    CAboutDlg dlgAbout;
    dlgAbout.DoModal();
}

namespace {

// The gap position the help names between the two ends ("at 10").
constexpr int kGapMid = 10;
// The help's "about 20 seconds" before a silent new file stops the recording.
static_assert(meter::kIdleStopTicks * meter::kTickMs == 20000);

// Seconds of quiet, one decimal, after which a gap setting starts a new track.
CString SplitSeconds(int gap) {
    const int tenths = meter::QuietTicksToSplit(gap) * meter::kTickMs / 100;
    CString s;
    s.Format("%d.%d", tenths / 10, tenths % 10);
    return s;
}

}  // namespace

// There is no help file to open; a short guide to the controls takes its place.
void CRecorderApp::OnHelp() {
    CWnd* owner = m_pMainWnd;
    constexpr const char* kHelp =
        "Tuvlan records the default input into WAV files, track by track.\n\n"
        "File: the file to record into; SELECT chooses it.\n"
        "Speed Hz, Channel, Bits: the recording format.\n"
        "最初の無音部分を削除: drop the silence at the start of each file.\n"
        "自動でトラックを分割: start the next numbered file (Track001.wav, Track002.wav, ...) "
        "after a quiet gap. 曲間 sets how long the gap must be: %1 s at the left end, %2 s "
        "at 10, %3 s at the right end. ノイズ sets how sensitive the sound detection is.\n"
        "ノイズレベルの表示: show the noise level instead of the peaks.\n"
        "The lamp is bright while the input is quiet.\n\n"
        "RECORD starts; STOP ends; NEXT FILE continues in the next numbered file without a "
        "gap; EXIT closes the recorder after completing the open file.\n"
        "A recording stops by itself when a new file stays silent for about 20 seconds.";
    const CString help = AfxFormatStrings(
        AfxTranslate(kHelp),
        {SplitSeconds(meter::kSliderMin), SplitSeconds(kGapMid), SplitSeconds(meter::kSliderMax)});
    if (owner != nullptr) {
        owner->MessageBox(help);
    } else {
        AfxMessageBox(help);
    }
}
