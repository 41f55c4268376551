// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/ScriptedCaptureSource.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

// Queues audio bytes and errors in one script that a test thread fills and a reader drains, so the
// order of pushes is the order of reads. The Push calls append steps; Wait sleeps until something
// is readable, and Read and ReadHeld both end in ReadLocked, which consumes steps from the front.
// One mutex guards the script, the switches that inject failures or hangs, and the counters, and
// one condition variable carries the changes both sides wait for. Opening and closing leave the
// script alone, so only reads use it up.
void ScriptedCaptureSource::Push(const void* pData, std::size_t nBytes) {
    const auto* p = static_cast<const BYTE*>(pData);
    std::lock_guard lock(mutex_);
    script_.push_back({std::vector<BYTE>(p, p + nBytes), 0, 0});
    changed_.notify_all();
}

void ScriptedCaptureSource::PushError(int error) {
    std::lock_guard lock(mutex_);
    script_.push_back({{}, error, 0});
    changed_.notify_all();
}

void ScriptedCaptureSource::PushOverrun(unsigned long lostFrames) {
    std::lock_guard lock(mutex_);
    script_.push_back({{}, -EPIPE, 0, lostFrames});
    changed_.notify_all();
}

void ScriptedCaptureSource::FailNextOpen(int error) {
    std::lock_guard lock(mutex_);
    openError_ = error;
}

void ScriptedCaptureSource::FailOpens(int error) {
    // Passing 0 clears both the stored error and the flag that keeps Open from consuming it, so
    // opens succeed again.
    std::lock_guard lock(mutex_);
    openError_ = error;
    failOpens_ = error != 0;
}

void ScriptedCaptureSource::FailNextRecover(int error) {
    std::lock_guard lock(mutex_);
    recoverError_ = error;
}

void ScriptedCaptureSource::HoldBack(bool held) {
    std::lock_guard lock(mutex_);
    heldBack_ = held;
    changed_.notify_all();
}

void ScriptedCaptureSource::DelayNextReadHeld(int ms) {
    std::lock_guard lock(mutex_);
    readHeldDelayMs_ = ms;
}

void ScriptedCaptureSource::StallFor(int ms) {
    std::lock_guard lock(mutex_);
    // A later call replaces the deadline, so 0 ends a stall at once; the notification makes a
    // reader sleeping until the old deadline look at the new one.
    stallUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    changed_.notify_all();
}

void ScriptedCaptureSource::HangOpen(bool hung) {
    std::lock_guard lock(mutex_);
    openHung_ = hung;
    changed_.notify_all();
}

void ScriptedCaptureSource::HangTeardown(bool hung) {
    std::lock_guard lock(mutex_);
    teardownHung_ = hung;
    changed_.notify_all();
}

bool ScriptedCaptureSource::IsInTeardown() const {
    std::lock_guard lock(mutex_);
    return inTeardown_ > 0;
}

// Takes the flag by reference because it must be read afresh after every wakeup. The wait releases
// the mutex, which lets the test thread in to clear the flag.
void ScriptedCaptureSource::WaitWhileHung(std::unique_lock<std::mutex>& lock, const bool& hung) {
    changed_.wait(lock, [&hung] { return !hung; });
}

bool ScriptedCaptureSource::Stalled() const {
    return std::chrono::steady_clock::now() < stallUntil_;
}

int ScriptedCaptureSource::Opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

bool ScriptedCaptureSource::WaitUntilIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] {
        // waiting_ alone is not enough: it stays true after a Push until the reader has woken, so
        // the script is checked too. A leftover partial frame does not count as work, while
        // held-back data counts as idle because the reader cannot get at it.
        return waiting_ && (heldBack_ || (!Stalled() && ReadyFrames() == 0 && !ErrorDue()));
    });
}

bool ScriptedCaptureSource::IsOpen() const {
    std::lock_guard lock(mutex_);
    return open_;
}

WAVEFORMATEX ScriptedCaptureSource::Format() const {
    std::lock_guard lock(mutex_);
    return wfx_;
}

int ScriptedCaptureSource::Recoveries() const {
    std::lock_guard lock(mutex_);
    return recoveries_;
}

int ScriptedCaptureSource::Halts() const {
    std::lock_guard lock(mutex_);
    return halts_;
}

int ScriptedCaptureSource::Open(const WAVEFORMATEX& wfx) {
    std::unique_lock lock(mutex_);
    WaitWhileHung(lock, openHung_);
    // The format and the count are recorded before the injected error is looked at, so failed
    // opens show up in both; an open still hung is not yet counted.
    wfx_ = wfx;
    ++opens_;
    if (openError_ != 0) {
        const int error = openError_;
        if (!failOpens_) openError_ = 0;
        return error;
    }
    open_ = true;
    read_ = 0;
    return 0;
}

int ScriptedCaptureSource::Start() {
    return 0;
}

// Adds up the unread bytes across steps before dividing, so a frame may straddle pushes: with
// nBlockAlign 4, pushes of 6 and 7 bytes give 13 / 4 = 3 frames and one byte left over. Before the
// first Open nBlockAlign is 0, and the result is 0 instead of a division by zero.
std::size_t ScriptedCaptureSource::ReadyFrames() const {
    std::size_t bytes = 0;
    for (const Step& step : script_) {
        if (step.error != 0) break;
        bytes += step.bytes.size() - step.taken;
    }
    return wfx_.nBlockAlign == 0 ? 0 : bytes / wfx_.nBlockAlign;
}

// Looks through the whole script, not just its front, so frames may still come before the error.
// Callers pair it with ReadyFrames() == 0 to learn that the error is next.
bool ScriptedCaptureSource::ErrorDue() const {
    for (const Step& step : script_) {
        if (step.error != 0) return true;
    }
    return false;
}

long ScriptedCaptureSource::Read(void* pFrames, unsigned long nFrames) {
    std::lock_guard lock(mutex_);
    if (!open_) return -EBADFD;
    if (heldBack_ || Stalled()) return -EAGAIN;
    return ReadLocked(pFrames, nFrames);
}

// Caller holds mutex_ and has checked open_. Whole frames go first; an error step is consumed, and
// its code returned, only when no whole frame precedes it.
long ScriptedCaptureSource::ReadLocked(void* pFrames, unsigned long nFrames) {
    const std::size_t ready = ReadyFrames();
    if (ready == 0) {
        if (!ErrorDue()) return -EAGAIN;  // a partial frame waits for the rest
        // A partial frame just before an error can never be completed: it is lost with it.
        while (script_.front().error == 0) script_.pop_front();
        const int error = script_.front().error;
        // Set for every error step, so an error from PushError puts the count back to 0.
        overrunFrames_ = script_.front().lostFrames;
        script_.pop_front();
        changed_.notify_all();
        return error;
    }

    const std::size_t frames = ready < nFrames ? ready : nFrames;
    std::size_t want = frames * wfx_.nBlockAlign;
    auto* out = static_cast<BYTE*>(pFrames);
    // Copies across step borders: for 2 frames of 4 bytes from steps of 6 and 7, it takes 6, drops
    // the first step, then takes 2 and leaves 5. ReadyFrames counted these bytes ahead of any
    // error, so the front is never an error step here.
    while (want > 0) {
        Step& step = script_.front();
        const std::size_t n = std::min(want, step.bytes.size() - step.taken);
        std::memcpy(out, step.bytes.data() + step.taken, n);
        out += n;
        step.taken += n;
        want -= n;
        if (step.taken == step.bytes.size()) script_.pop_front();
    }
    read_ += frames;
    changed_.notify_all();
    return static_cast<long>(frames);
}

// What was pushed before an error step is what the device holds, then the error.
long ScriptedCaptureSource::ReadHeld(void* pFrames, unsigned long nFrames) {
    std::unique_lock lock(mutex_);
    if (readHeldDelayMs_ > 0) {
        const auto delay = std::chrono::milliseconds(readHeldDelayMs_);
        // Cleared before the lock is released, so the delay applies to one call; sleeping unlocked
        // keeps the other methods usable meanwhile.
        readHeldDelayMs_ = 0;
        lock.unlock();
        std::this_thread::sleep_for(delay);
        lock.lock();
    }
    if (!open_) return -EBADFD;
    // An error step reached is what the device reports now, as ALSA reports an overrun.
    if (ReadyFrames() == 0 && !ErrorDue()) return 0;
    return ReadLocked(pFrames, nFrames);
}

unsigned long ScriptedCaptureSource::OverrunFrames() {
    std::lock_guard lock(mutex_);
    return overrunFrames_;
}

// woken_ is remembered, so a Wake that arrives before the reader gets here still ends this wait.
// Every return clears it, and returning does not promise data: the reader must check its own state
// and read again.
int ScriptedCaptureSource::Wait() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    changed_.notify_all();
    const auto ready = [this] {
        return woken_ || (!heldBack_ && !Stalled() && (ReadyFrames() > 0 || ErrorDue()));
    };
    while (!ready()) {
        if (Stalled()) {
            // A stall running out notifies nobody, so this wait needs the deadline itself.
            changed_.wait_until(lock, stallUntil_);
        } else {
            changed_.wait(lock);
        }
    }
    waiting_ = false;
    woken_ = false;
    return 0;
}

void ScriptedCaptureSource::Wake() {
    std::lock_guard lock(mutex_);
    woken_ = true;
    changed_.notify_all();
}

int ScriptedCaptureSource::Recover(int /*error*/) {
    std::lock_guard lock(mutex_);
    ++recoveries_;
    const int error = recoverError_;
    recoverError_ = 0;
    return error;
}

int ScriptedCaptureSource::Halt() {
    std::unique_lock lock(mutex_);
    // Counted before the possible hang so that IsInTeardown can see it; halts_ rises only once the
    // call is let go.
    ++inTeardown_;
    WaitWhileHung(lock, teardownHung_);
    --inTeardown_;
    ++halts_;
    return 0;
}

void ScriptedCaptureSource::Close() {
    std::unique_lock lock(mutex_);
    ++inTeardown_;
    WaitWhileHung(lock, teardownHung_);
    --inTeardown_;
    open_ = false;
}

void ScriptedCaptureSource::SetPeriodFrames(unsigned long frames) {
    std::lock_guard lock(mutex_);
    periodFrames_ = frames;
}

unsigned long ScriptedCaptureSource::PeriodFrames() {
    std::lock_guard lock(mutex_);
    return periodFrames_;
}

void ScriptedCaptureSource::SetCaptured(std::uint64_t frames) {
    std::lock_guard lock(mutex_);
    captured_ = static_cast<std::int64_t>(frames);
}

long ScriptedCaptureSource::Delay() {
    std::lock_guard lock(mutex_);
    if (!open_) return -EBADFD;
    // A negative captured_ means no position was set, and the caller gets an error, not a delay of
    // 0. Otherwise 1000 captured and 800 read gives 200, and reading past the set position gives
    // 0.
    if (captured_ < 0) return -ENOSYS;
    const std::int64_t held = captured_ - static_cast<std::int64_t>(read_);
    return held > 0 ? static_cast<long>(held) : 0;
}

void ScriptedCaptureSource::UseRealClock() {
    std::lock_guard lock(mutex_);
    scriptedClock_ = false;
}

void ScriptedCaptureSource::Advance(BootClock::duration d) {
    std::lock_guard lock(mutex_);
    if (d > BootClock::duration::zero()) now_ += d;
}

BootClock::time_point ScriptedCaptureSource::Now() {
    std::lock_guard lock(mutex_);
    return scriptedClock_ ? now_ : BootClock::now();
}
