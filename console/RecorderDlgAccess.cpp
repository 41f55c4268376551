// SPDX-License-Identifier: GPL-3.0-or-later
// What assistive technologies are told of the two meters and the lamp, which the dialog
// paints itself: each meter is a level of 0 to 20 segments, named "L level" and "R level",
// and the lamp is named by what it shows. Told only when the painted face changes
// (InvalidateMeters compares it), so a tick that changes nothing costs nothing more.
#include <bit>

#include "console/RecorderDlg.h"
#include "platform/process/Translate.h"
#include "platform/winsys/qt/Accessible.h"

namespace {

constexpr const char* kMeterNameL = "L level";
constexpr const char* kMeterNameR = "R level";
// The lamp's names; English in translations/tuvlan_en.ts.
constexpr const char* kLampSilence = "無音";
constexpr const char* kLampSound = "音あり";

// The level a meter shows: its lit segments counted from the first [segments]. A hold
// marker apart from the bar is not counted; one just above it looks like the bar's top.
int ShownLevel(std::uint32_t lit) {
    return std::countr_one(lit);
}

}  // namespace

void CRecorderDlg::InitAccessibility() {
    AfxSetAccessibleName(m_pMeterL, AfxTranslate(kMeterNameL));
    AfxSetAccessibleName(m_pMeterR, AfxTranslate(kMeterNameR));
    AfxSetAccessibleLevel(m_pMeterL, ShownLevel(m_shownFace.litL), 0, meter::kSegments);
    AfxSetAccessibleLevel(m_pMeterR, ShownLevel(m_shownFace.litR), 0, meter::kSegments);
    AfxSetAccessibleName(m_pLamp, AfxTranslate(m_shownFace.sound ? kLampSound : kLampSilence));
}

void CRecorderDlg::AnnounceFace(const meter::Face& face) {
    if (face.litL != m_shownFace.litL) {
        AfxSetAccessibleLevel(m_pMeterL, ShownLevel(face.litL), 0, meter::kSegments);
    }
    if (face.litR != m_shownFace.litR) {
        AfxSetAccessibleLevel(m_pMeterR, ShownLevel(face.litR), 0, meter::kSegments);
    }
    if (face.sound != m_shownFace.sound) {
        AfxSetAccessibleName(m_pLamp, AfxTranslate(face.sound ? kLampSound : kLampSilence));
    }
}
