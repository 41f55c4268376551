#include "platform/mm/WaveIn.h"

#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/mm/WaveInDevice.h"

namespace {

// The open devices, so that a stale or made-up handle is refused instead of followed.
class DeviceTable {
public:
    void Add(WaveInDevice* device) {
        std::lock_guard lock(mutex_);
        devices_.insert(device);
    }
    void Remove(WaveInDevice* device) {
        std::lock_guard lock(mutex_);
        devices_.erase(device);
    }
    WaveInDevice* Find(HWAVEIN hwi) {
        auto* device = reinterpret_cast<WaveInDevice*>(hwi);
        std::lock_guard lock(mutex_);
        return devices_.count(device) ? device : nullptr;
    }

private:
    std::mutex mutex_;  // the table may be asked from any thread
    std::unordered_set<WaveInDevice*> devices_;
};

DeviceTable& Devices() {
    static DeviceTable table;
    return table;
}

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
    if (pwh == nullptr || cbwh < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
    return op(*device, pwh);
}

}  // namespace

MMRESULT waveInOpen(HWAVEIN* phwi, UINT uDeviceID, const WAVEFORMATEX* pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR /*dwInstance*/, DWORD fdwOpen) {
    if (phwi == nullptr || pwfx == nullptr) return MMSYSERR_INVALPARAM;
    *phwi = nullptr;
    if (uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
    if (fdwOpen != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
    if (dwCallback == 0) return MMSYSERR_INVALPARAM;
    if (!IsCapturePcm(*pwfx)) return WAVERR_BADFORMAT;

    std::shared_ptr<CaptureSource> source = MakeCaptureSource();
    if (!source) return MMSYSERR_NODRIVER;
    auto* device = new (std::nothrow)
        WaveInDevice(std::move(source), *pwfx, reinterpret_cast<HWND>(dwCallback));
    if (device == nullptr) return MMSYSERR_NOMEM;
    const MMRESULT r = device->Open();
    if (r != MMSYSERR_NOERROR) {
        delete device;
        return r;
    }
    Devices().Add(device);
    *phwi = device->Handle();
    return MMSYSERR_NOERROR;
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
    if (r != MMSYSERR_NOERROR) return r;
    Devices().Remove(device);
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT waveInGetCounters(HWAVEIN hwi, WaveInCounters* pCounters) {
    WaveInDevice* device = Devices().Find(hwi);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (pCounters == nullptr) return MMSYSERR_INVALPARAM;
    *pCounters = device->Counters();
    return MMSYSERR_NOERROR;
}
