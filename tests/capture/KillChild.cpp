// SPDX-License-Identifier: GPL-3.0-or-later
// Records a scripted stream into the file named by argv[1] until it is killed: 8-bit mono
// at 22050 Hz (odd 11025-byte buffers), each buffer Pattern's next stretch. Prints "ready"
// once four buffers are in the file, then goes on writing.
#include <unistd.h>
#include <QApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "capture/WaveRecord.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "tests/support/WavFile.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto source = std::make_shared<ScriptedCaptureSource>();
    SetCaptureSourceFactory([source] { return source; });

    CWnd owner;
    if (!owner.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0)) return 3;
    CWaveRecord record(&owner);
    if (!record.OpenFile(argv[1], 1, 22050, 8, -1) || !record.Start()) return 4;

    constexpr std::size_t kBuffer = 11025;
    // Bounded, should the parent never come to kill it: 2000 buffers are 22 MB.
    for (std::size_t k = 0; k < 2000; ++k) {
        source->Push(Pattern(k * kBuffer, kBuffer));
        if (!source->WaitUntilIdle(5000)) return 5;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (k == 3) {
            // The file takes its name once its header is on the disk, off this thread: the
            // parent reads it by that name.
            for (int i = 0; i < 20000 && ::access(argv[1], F_OK) != 0; ++i) ::usleep(1000);
            std::puts("ready");
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    return 6;
}
