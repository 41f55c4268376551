// SPDX-License-Identifier: GPL-3.0-or-later
// The 200 ms tick: levels to meter values, the quiet and idle counters, the automatic
// split and stop.
//
// Counters: m_nQuietTicks counts consecutive quiet ticks and is cleared by sound, by a
// split, by RECORD and by NEXT FILE. m_nIdleTicks counts quiet ticks since the current
// file opened and turns -1 at the first sound; only the next file open resets it. Neither
// moves while the input is lost or stalled.
#include "capture/WaveRecord.h"
#include "console/MeterTick.h"
#include "console/RecorderDlg.h"
#include "platform/process/Translate.h"
#include "res/Resource.h"

void CRecorderDlg::OnTimer(UINT_PTR /*nIDEvent*/) {
    // Straight from the sliders, so that a move acts from this tick on.
    m_nNoise = static_cast<int>(m_pNoiseSlider->SendMessage(TBM_GETPOS, 0, 0));
    m_nGap = static_cast<int>(m_pGapSlider->SendMessage(TBM_GETPOS, 0, 0));

    // With the input lost, or delivering nothing for a second, nothing is decided on
    // frames that did not come: the meters show no input, as after STOP, and a recording
    // whose input the device gave up on ends as the automatic stop ends it.
    if (IsRecording() && (m_pRecord->IsInputLost() || m_pRecord->IsInputStalled())) {
        if (m_pRecord->HasInputGivenUp() || m_pRecord->HasWriteFailed()) {
            OnStop();
            return;
        }
        m_nBarR = m_nBarL = 0;
        m_nNoiseR = m_nNoiseL = 0;
        m_nHoldR = m_nHoldL = 0;
        InvalidateMeters();
        return;
    }

    LevelSnapshot s{};
    m_pRecord->GetLevels(&s);

    m_nNoiseL = meter::NoiseLevel(m_nNoise, s.meanL, s.fullScale);
    m_nNoiseR = meter::NoiseLevel(m_nNoise, s.meanR, s.fullScale);

    if (meter::IsSound(m_nNoiseL, m_nNoiseR)) {
        m_nQuietTicks = 0;
        m_nIdleTicks = -1;
    } else {
        ++m_nQuietTicks;
        if (m_nIdleTicks >= 0) ++m_nIdleTicks;
    }

    if (IsRecording() && m_pRecord->HasWriteFailed()) {
        // What reached the disk is kept; stopping reports it, once.
        OnStop();
        return;
    }

    if (m_nIdleTicks > meter::kIdleStopTicks) {
        OnStop();
        return;
    }

    if (m_bAutoSplit && m_nIdleTicks < 0 && meter::SplitDue(m_nQuietTicks, m_nGap))
        ContinueInNextFile(NextFile::kNewTrack);

    const int levelL = meter::PeakSegments(s.peakL, s.fullScale);
    m_nBarL = meter::NextBar(levelL, m_nBarL);
    const meter::Hold holdL = meter::NextHold(levelL, {m_nHoldL, m_nHoldTimeL});
    m_nHoldL = holdL.segment;
    m_nHoldTimeL = holdL.ticksLeft;

    const int levelR = meter::PeakSegments(s.peakR, s.fullScale);
    m_nBarR = meter::NextBar(levelR, m_nBarR);
    const meter::Hold holdR = meter::NextHold(levelR, {m_nHoldR, m_nHoldTimeR});
    m_nHoldR = holdR.segment;
    m_nHoldTimeR = holdR.ticksLeft;

    InvalidateMeters();
}
