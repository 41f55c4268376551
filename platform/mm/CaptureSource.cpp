// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/CaptureSource.h"

#include "platform/mm/AlsaCaptureSource.h"

namespace {

// Makes capture sources through one replaceable, process-wide factory, which starts empty on first
// use and leaves ALSA as the fallback.
CaptureSourceFactory& Factory() {
    static CaptureSourceFactory factory;
    return factory;
}

}  // namespace

void SetCaptureSourceFactory(CaptureSourceFactory factory) {
    Factory() = std::move(factory);
}

std::shared_ptr<CaptureSource> MakeCaptureSource() {
    // The second parentheses call the stored factory itself.
    if (Factory()) return Factory()();
    return std::make_shared<AlsaCaptureSource>();
}
