// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/WaveIn.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/mm/WaveInDevice.h"
#include "platform/mm/WaveInNotify.h"

namespace {

// The open devices by handle. A handle is a number handed out once and never reused, so a
// stale or made-up handle finds nothing, even when a new device sits at the old address.
class DeviceTable {
public:
    // The number goes up before it is used, so the first handle is 0x20001 and none is null. An
    // open that fails later has still used its number up.
    HWAVEIN NextHandle() {
        std::lock_guard lock(mutex_);
        return reinterpret_cast<HWAVEIN>(++next_);
    }
    void Add(std::shared_ptr<WaveInDevice> device) {
        std::lock_guard lock(mutex_);
        const HWAVEIN h = device->Handle();
        devices_.emplace(h, std::move(device));
    }
    // Null for an unknown handle. The device is returned rather than destroyed here, so if this
    // was its last owner, its destructor runs after the table's lock is released.
    std::shared_ptr<WaveInDevice> Remove(HWAVEIN hwi) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(hwi);
        if (it == devices_.end()) return nullptr;
        std::shared_ptr<WaveInDevice> device = std::move(it->second);
        devices_.erase(it);
        return device;
    }
    // The program's thread only: a device stays in the table until that thread closes it.
    WaveInDevice* Find(HWAVEIN hwi) {
        std::lock_guard lock(mutex_);
        auto it = devices_.find(hwi);
        return it == devices_.end() ? nullptr : it->second.get();
    }

private:
    std::mutex mutex_;  // the table may be asked from any thread
    // Shared with each device's reader, which may outlive the close while the sound server
    // holds it up.
    std::unordered_map<HWAVEIN, std::shared_ptr<WaveInDevice>> devices_;
    std::uintptr_t next_ = 0x20000;
};

DeviceTable& Devices() {
    static DeviceTable table;
    return table;
}

// Per thread, so an open failing on one thread leaves another's text alone. Only the pointer is
// kept.
thread_local const char* t_systemError = "";

WaveInTiming& Timing() {
    static WaveInTiming timing;
    return timing;
}

// An empty starter makes the device run its reader on a detached std::thread.
WaveInThreadStarter& ThreadStarter() {
    static WaveInThreadStarter starter;
    return starter;
}

// The sizes must agree with each other, since the device counts frames by nBlockAlign: 16-bit
// stereo at 44100 Hz needs nBlockAlign 4 and nAvgBytesPerSec 176400.
bool IsCapturePcm(const WAVEFORMATEX& wfx) {
    return wfx.wFormatTag == WAVE_FORMAT_PCM && (wfx.nChannels == 1 || wfx.nChannels == 2) &&
           (wfx.wBitsPerSample == 8 || wfx.wBitsPerSample == 16) && wfx.nSamplesPerSec > 0 &&
           wfx.nBlockAlign == wfx.nChannels * wfx.wBitsPerSample / 8 &&
           wfx.nAvgBytesPerSec == wfx.nBlockAlign * wfx.nSamplesPerSec;
}

// Looks up the device of a call about one header.
template <class Op>
MMRESULT OnHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh, Op op) {
    WaveInDevice* device = Devices().Find(hwi);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    // The handle is checked first, so a bad handle with a null header gives MMSYSERR_INVALHANDLE.
    // A cbwh larger than the header is accepted.
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    return op(*device, pwh);
}

}  // namespace

MMRESULT waveInOpenNotify(HWAVEIN* phwi, const WAVEFORMATEX* pwfx, WaveInNotifier notify) {
    // Cleared before any check, so that a refusal without a system error does not show the reason
    // of an earlier open.
    t_systemError = "";
    if (phwi == nullptr || pwfx == nullptr || !notify) return MMSYSERR_INVALPARAM;
    *phwi = nullptr;
    if (!IsCapturePcm(*pwfx)) return WAVERR_BADFORMAT;

    std::shared_ptr<CaptureSource> source = MakeCaptureSource();
    if (!source) return MMSYSERR_NODRIVER;
    const HWAVEIN handle = Devices().NextHandle();
    std::shared_ptr<WaveInDevice> device;
    // Running out of memory here needs no undoing: no reader has been started and the table does
    // not know the device yet.
    try {
        device = std::make_shared<WaveInDevice>(handle, std::move(source), *pwfx, std::move(notify),
                                                Timing(), ThreadStarter());
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    }
    int systemError = 0;
    // Blocks until the reader has opened the source or the open timeout is up. After a timeout the
    // reader still holds its own reference, so returning below does not destroy the device under
    // it.
    const MMRESULT r = device->Open(&systemError);
    if (r != MMSYSERR_NOERROR) {
        if (systemError == -ETIMEDOUT) {
            t_systemError = "no answer from the sound server";
        } else if (systemError == -EAGAIN && r == MMSYSERR_NOMEM) {
            // The result tells two cases of -EAGAIN apart: a thread that could not be started
            // comes with MMSYSERR_NOMEM, while the same errno from the source comes with
            // MMSYSERR_ERROR and gets ALSA's words below.
            t_systemError = "no thread could be made to read it";
        } else if (systemError < 0) {
            t_systemError = snd_strerror(systemError);
        }
        return r;
    }
    // Only a device that has opened enters the table, so a failed open leaves nothing for
    // waveInClose to do.
    Devices().Add(std::move(device));
    *phwi = handle;
    return MMSYSERR_NOERROR;
}

const char* waveInGetSystemErrorText() {
    return t_systemError;
}

const char* waveInGetSystemErrorText(LPARAM nSystemError) {
    return snd_strerror(static_cast<int>(nSystemError));
}

const char* waveInGetInputName() {
    return "ALSA \"default\"";
}

// Used by the opens that follow. No lock guards it, so it must not be set while another thread is
// in waveInOpen.
void SetWaveInTiming(const WaveInTiming& timing) {
    Timing() = timing;
}

void SetWaveInThreadStarter(WaveInThreadStarter starter) {
    ThreadStarter() = std::move(starter);
}

bool waveInWaitForReaders(DWORD dwMilliseconds) {
    return WaveInDevice::WaitForReaders(std::chrono::milliseconds(dwMilliseconds));
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHeader(hwi, pwh, cbwh, [](WaveInDevice& d, WAVEHDR* h) { return d.Prepare(h); });
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHeader(hwi, pwh, cbwh, [](WaveInDevice& d, WAVEHDR* h) { return d.Add(h); });
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, WAVEHDR* pwh, UINT cbwh) {
    return OnHeader(hwi, pwh, cbwh, [](WaveInDevice& d, WAVEHDR* h) { return d.Unprepare(h); });
}

MMRESULT waveInStart(HWAVEIN hwi) {
    WaveInDevice* device = Devices().Find(hwi);
    return device ? device->Start() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInStop(HWAVEIN hwi) {
    WaveInDevice* device = Devices().Find(hwi);
    return device ? device->Stop() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInReset(HWAVEIN hwi) {
    WaveInDevice* device = Devices().Find(hwi);
    return device ? device->Reset() : MMSYSERR_INVALHANDLE;
}

MMRESULT waveInClose(HWAVEIN hwi) {
    WaveInDevice* device = Devices().Find(hwi);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    const MMRESULT r = device->Close();
    // A refused close leaves the device in the table, and the handle goes on working: waveInReset
    // hands the queued buffers back, after which the close can be tried again.
    if (r != MMSYSERR_NOERROR) return r;
    // Drops the table's reference only. A reader still held up in the sound server keeps the
    // device alive until it ends, but the pointer found above must not be used from here on.
    Devices().Remove(hwi);  // and gone
    return MMSYSERR_NOERROR;
}

// TRUE only while capturing: an input that is lost or given up on reads as FALSE.
MMRESULT waveInGetStalled(HWAVEIN hwi, BOOL* pStalled) {
    WaveInDevice* device = Devices().Find(hwi);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (pStalled == nullptr) return MMSYSERR_INVALPARAM;
    *pStalled = device->IsStalled() ? TRUE : FALSE;
    return MMSYSERR_NOERROR;
}

// A snapshot taken under the device's lock, so its counts belong together. They run on across
// starts and stops, and must be fetched before waveInClose, after which the handle finds nothing.
MMRESULT waveInGetCounters(HWAVEIN hwi, WaveInCounters* pCounters) {
    WaveInDevice* device = Devices().Find(hwi);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (pCounters == nullptr) return MMSYSERR_INVALPARAM;
    *pCounters = device->Counters();
    return MMSYSERR_NOERROR;
}
