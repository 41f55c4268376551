// SPDX-License-Identifier: GPL-3.0-or-later
// Painting of the two 20-segment meters and the silence lamp into their frames. The tick
// invalidates, without erasing, only what changed inside the three frame rectangles
// (InvalidateMeters); a paint fills whatever of the meters and the lamp it is asked for.
#include "console/MeterGeometry.h"
#include "console/MeterTick.h"
#include "console/RecorderDlg.h"
#include "platform/winsys/WinConst.h"
#include "res/Resource.h"

namespace {

// A dim colour that all but vanishes into the window's background (a dark palette) gets a
// frame one window pixel wide inside its rectangle, in the window's text colour, so the
// segment or the lamp stays in sight; its colour stays as it is. Against the light default
// background every dim colour stands out, so nothing there gets a frame.
void FrameIfFaint(CDC* pDC, const CRect& rect, COLORREF colour) {
    if (!meter::IsDim(colour)) return;
    if (meter::Contrast(colour, GetSysColor(COLOR_BTNFACE)) >= meter::kMinContrast) return;
    CBrush frame(GetSysColor(COLOR_WINDOWTEXT));
    CRect line = rect;
    for (int i = meter::LineWidth(pDC->GetDevicePixelRatio()); i > 0; --i) {
        pDC->FrameRect(&line, &frame);
        line = CRect(line.left + 1, line.top + 1, line.right - 1, line.bottom - 1);
    }
    frame.DeleteObject();
}

}  // namespace

void CRecorderDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);

        const int cxIcon = GetSystemMetrics(SM_CXICON);
        const int cyIcon = GetSystemMetrics(SM_CYICON);
        CRect rect;
        GetClientRect(&rect);
        const int x = (rect.Width() - cxIcon + 1) / 2;
        const int y = (rect.Height() - cyIcon + 1) / 2;
        dc.DrawIcon(x, y, m_hIcon);
        return;
    }

    CPaintDC dc(this);
    // Laid out and filled in device pixels, so that on a scaled screen the segments stay
    // even and sharp.
    dc.SetDevicePixels(TRUE);
    if (m_bShowNoise) {
        DrawMeter(&dc, IDC_METER_L, m_nNoiseL, 0);
        DrawMeter(&dc, IDC_METER_R, m_nNoiseR, 0);
    } else {
        DrawMeter(&dc, IDC_METER_L, m_nBarL, m_nHoldL);
        DrawMeter(&dc, IDC_METER_R, m_nBarR, m_nHoldR);
    }
    DrawLamp(&dc, meter::IsSound(m_nNoiseL, m_nNoiseR));
}

CRect CRecorderDlg::FrameOf(UINT nID) const {
    CWnd* wnd = nID == IDC_METER_L ? m_pMeterL : nID == IDC_METER_R ? m_pMeterR : m_pLamp;
    CRect frame;
    wnd->GetClientRect(&frame);
    wnd->MapWindowPoints(this, &frame);
    return frame;
}

CRect CRecorderDlg::LampOf(double ratio) const {
    return meter::LampRect(meter::ToDevice(FrameOf(IDC_LAMP), ratio), meter::LampInset(ratio));
}

void CRecorderDlg::DrawMeter(CDC* pDC, UINT nID, int nCount, int nHold) {
    const CRect frame = meter::ToDevice(FrameOf(nID), pDC->GetDevicePixelRatio());
    if (!pDC->RectVisible(&frame)) return;
    for (int i = 0; i < meter::kSegments; ++i) {
        // A tick asks for the few segments that changed; the rest would be clipped away.
        const CRect segment = meter::SegmentRect(frame, i);
        if (!pDC->RectVisible(&segment)) continue;
        const COLORREF colour = meter::SegmentColour(i, nCount, nHold);
        CBrush brush(colour);
        pDC->FillRect(&segment, &brush);
        brush.DeleteObject();
        FrameIfFaint(pDC, segment, colour);
    }
}

void CRecorderDlg::DrawLamp(CDC* pDC, BOOL bSound) {
    const CRect rect = LampOf(pDC->GetDevicePixelRatio());
    if (!pDC->RectVisible(&rect)) return;
    const COLORREF colour = bSound ? meter::kLampSound : meter::kLampQuiet;
    CBrush brush(colour);
    pDC->FillRect(&rect, &brush);
    brush.DeleteObject();
    FrameIfFaint(pDC, rect, colour);
}

// The cursor shown while the minimised window is dragged.
HCURSOR CRecorderDlg::OnQueryDragIcon() {
    return reinterpret_cast<HCURSOR>(m_hIcon);
}
