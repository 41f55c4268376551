// SPDX-License-Identifier: GPL-3.0-or-later
// A capture device that delivers exactly what a test pushes into it, for driving the wave
// input (and whatever sits on it) without sound hardware:
//
//     auto source = std::make_shared<ScriptedCaptureSource>();
//     SetCaptureSourceFactory([source] { return source; });
//     ... open and start capturing ...
//     source->Push(bytes);          // whole frames; a partial frame waits for the rest
//     source->WaitUntilIdle(2000);  // the reader has placed them and posted what filled
//     ... run the event loop so the posted notifications are handled ...
//
// Bytes and errors are delivered in the order pushed. A device closed and opened again (as
// after a lost input) goes on with the rest of the script.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/mm/CaptureSource.h"

class ScriptedCaptureSource : public CaptureSource {
public:
    // Test side; any thread.
    void Push(const void* pData, std::size_t nBytes);
    void Push(const std::vector<BYTE>& bytes) { Push(bytes.data(), bytes.size()); }
    // The Read that reaches this point of the script returns error (negative errno).
    void PushError(int error);
    // An overrun: the Read that reaches this point returns -EPIPE, and the overrun is said
    // to have cost lostFrames.
    void PushOverrun(unsigned long lostFrames);
    // The next Open fails with error.
    void FailNextOpen(int error);
    // Every Open fails with error from now on, until this is called with 0.
    void FailOpens(int error);
    // The next Recover fails with error.
    void FailNextRecover(int error);
    // While held back, nothing pushed is ready for Read or Wait (ReadHeld still sees it):
    // frames that reached the device too late for the reader before a stop.
    void HoldBack(bool held);
    // The next ReadHeld waits this long before it reads [ms]: a device slow to be read out.
    void DelayNextReadHeld(int ms);
    // From now on, for ms, nothing is ready for Read or Wait, whatever is pushed: a source
    // that stops delivering. What was pushed meanwhile is ready once the time is up.
    void StallFor(int ms);
    // While hung, Open, Halt and Close do not return: a sound server that no longer answers.
    void HangOpen(bool hung);
    void HangTeardown(bool hung);
    // Waits until no whole frame and no error is left to read and the reader is waiting
    // for more, which means everything read so far has been placed in buffers.
    bool WaitUntilIdle(int timeoutMs);
    // The period the device says it hands over [frames]; 0 (unknown) unless set.
    void SetPeriodFrames(unsigned long frames);
    // How many frames the device has captured in all since it was opened: its capture
    // position, of which it says it holds what has not been read (its delay). Until this is
    // called the device cannot tell its delay.
    void SetCaptured(std::uint64_t frames);
    // The device's time stands still but for Advance: a test can play an hour of delivery
    // in seconds, and a test held up by a busy machine never looks like a source that
    // delivered nothing. Push, Advance, WaitUntilIdle keeps each delivery at its time. The
    // clock never runs backwards: a negative step is refused.
    void Advance(BootClock::duration d);
    // From now on the device's time is the system's, for a test of what time does when
    // nothing comes: a stall, an outage, a pause before the input is opened again.
    void UseRealClock();

    bool IsOpen() const;
    WAVEFORMATEX Format() const;  // of the latest Open
    int Recoveries() const;       // Recover calls so far
    int Opens() const;            // Open calls so far, failed ones included
    int Halts() const;            // Halt calls so far
    bool IsInTeardown() const;    // a Halt or Close is waiting to be let go

    // The device side, called by the reader.
    int Open(const WAVEFORMATEX& wfx) override;
    int Start() override;
    long Read(void* pFrames, unsigned long nFrames) override;
    int Wait() override;
    void Wake() override;
    long ReadHeld(void* pFrames, unsigned long nFrames) override;
    void WaitForInFlight() override {}  // what was pushed is all there is
    unsigned long OverrunFrames() override;
    int Recover(int error) override;
    int Halt() override;
    void Close() override;
    unsigned long PeriodFrames() override;
    long Delay() override;
    BootClock::time_point Now() override;

private:
    struct Step {
        std::vector<BYTE> bytes;  // empty for an error step
        int error = 0;
        std::size_t taken = 0;         // bytes of this step already read
        unsigned long lostFrames = 0;  // of an overrun step
    };

    // Whole frames ready to read before the next error step. Caller holds mutex_.
    std::size_t ReadyFrames() const;
    bool ErrorDue() const;
    bool Stalled() const;
    long ReadLocked(void* pFrames, unsigned long nFrames);
    void WaitWhileHung(std::unique_lock<std::mutex>& lock, const bool& hung);

    mutable std::mutex mutex_;  // guards everything below: a test thread and the reader
    std::condition_variable changed_;
    std::deque<Step> script_;
    WAVEFORMATEX wfx_{};
    int openError_ = 0;
    bool failOpens_ = false;  // openError_ stays
    int recoverError_ = 0;
    bool heldBack_ = false;
    int readHeldDelayMs_ = 0;
    std::chrono::steady_clock::time_point stallUntil_{};
    bool openHung_ = false;
    bool teardownHung_ = false;
    int inTeardown_ = 0;
    int opens_ = 0;
    unsigned long overrunFrames_ = 0;  // of the latest overrun read
    bool open_ = false;
    bool woken_ = false;
    bool waiting_ = false;
    int recoveries_ = 0;
    int halts_ = 0;
    unsigned long periodFrames_ = 0;
    std::uint64_t read_ = 0;      // frames read since the latest Open
    std::int64_t captured_ = -1;  // the device's capture position; -1: it cannot tell
    bool scriptedClock_ = true;
    BootClock::time_point now_ = BootClock::now();  // of the scripted clock
};
