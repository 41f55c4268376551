// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/FrameLedger.h"

#include <algorithm>
#include <cmath>

namespace {

// The loop's natural frequency [rad/s] and damping: it settles in a few minutes, so that a
// card's drift (a few ms an hour at 100 ppm) is followed well inside the tolerance, while a
// run of small drops (10 ms every half second) gives it almost nothing to follow.
constexpr double kOmega = 0.01;
constexpr double kDamping = 0.7071;
// Readings further apart count as this far apart for the loop's gains [s], which keeps the
// loop stable after a pause in the readings.
constexpr double kMaxStepS = 0.5;
// No card's clock is this far off the system's [s/s]; the drift stays within it.
constexpr double kMaxDrift = 5e-4;
// Readings this close together, and closer than this share of a period, are one delivery,
// a server's backlog read in a few reads (PipeWire's own frames in a pause's place: within a
// millisecond, 8 ms on a busy machine), not the server's next.
constexpr double kBurstS = 0.03;
constexpr double kBurstShare = 0.5;
// After this many readings in a row without a position to believe, the frames read are all
// there is again, with their own tolerance.
constexpr int kUnbelievedReadings = 8;

double Seconds(BootClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

double FrameLedger::Track::Expected(BootClock::time_point at) const {
    return level_ + drift_ * Seconds(at - at_);
}

void FrameLedger::Track::Follow(double lag, BootClock::time_point at, double tolerance) {
    if (!primed_) {
        primed_ = true;
        level_ = lag;
        at_ = at;
        return;
    }
    const double error = lag - Expected(at);
    const double step = std::min(Seconds(at - at_), kMaxStepS);
    level_ += drift_ * Seconds(at - at_);
    at_ = at;
    const double e = std::clamp(error, -tolerance, tolerance);
    // Frames never come before they are captured: the soonest a stream has delivered is
    // where its level lies.
    level_ = error < 0 ? lag : level_ + 2 * kDamping * kOmega * step * e;
    drift_ = std::clamp(drift_ + kOmega * kOmega * step * e, -kMaxDrift, kMaxDrift);
}

void FrameLedger::Restart(BootClock::duration period, BootClock::duration readTolerance,
                          BootClock::duration positionTolerance, std::uint64_t bufferFrames) {
    burst_ = std::min(kBurstS, Seconds(period) * kBurstShare);
    readTolerance_ = Seconds(readTolerance);
    positionTolerance_ = Seconds(positionTolerance);
    buffer_ = static_cast<double>(bufferFrames);
    flowing_ = fresh_ = false;
    counted_ = 0;
    reads_.Reset();
    position_.Reset();
    unbelieved_ = 0;
    believedAt_ = pending_ = 0;
    previous_ = pressPosition_ = -1;
}

void FrameLedger::Add(std::uint64_t frames, BootClock::time_point at) {
    if (!flowing_) {
        // A stream takes its time to start (PulseAudio's monitor a second or two): time
        // passes from its first frames.
        flowing_ = true;
        firstAt_ = at;
    }
    counted_ += static_cast<double>(frames);
    framesAt_ = at;
    fresh_ = true;
}

void FrameLedger::Credit(std::uint64_t frames) {
    if (flowing_) counted_ += static_cast<double>(frames);
}

double FrameLedger::ReadLag(BootClock::time_point at) const {
    return Seconds(at - firstAt_) - counted_ / rate_;
}

double FrameLedger::PositionLag(BootClock::time_point at, long delay) const {
    return ReadLag(at) - static_cast<double>(delay) / rate_;
}

bool FrameLedger::Believable(BootClock::time_point at, long delay) const {
    // The pulse plugin says 0 where its server's latency comes out negative (a monitor
    // source) and before its first timing update.
    // A delay that fills the buffer is PipeWire's plugin catching up after a pause.
    if (delay <= 0 || static_cast<double>(delay) >= buffer_) return false;
    const double position = counted_ + static_cast<double>(delay);
    if (position_.Primed() && position < believedAt_) return false;
    if (previous_ < 0) return true;
    const double passed = Seconds(at - previousAt_) * rate_;  // [frames]
    const bool stood = position - previous_ < passed / 2;
    return !(stood && static_cast<double>(delay) < previousDelay_);
}

double FrameLedger::Shown(BootClock::time_point at, long delay, bool believed) {
    // What this reading shows [s], and how far it may lag with none lost [s]: by the position
    // where there is one (only a position believed now says anything: the frames read lag by
    // what the server holds, which it says), else by the frames read.
    double now = 0;
    double tolerance = 0;
    if (position_.Primed()) {
        if (!believed) return 0;
        now = PositionLag(at, delay) - position_.Expected(at);
        tolerance = positionTolerance_;
    } else if (reads_.Primed()) {
        now = ReadLag(at) - reads_.Expected(at);
        tolerance = readTolerance_;
    } else {
        return 0;
    }
    // A lag is told at the next reading that is not part of the same delivery, as the less
    // of the two: a backlog read in quick reads (frames in a gap's place) is not told as lost
    // with the gap, nor is one reading that a server got wrong.
    const bool burst = previous_ >= 0 && Seconds(at - previousAt_) < burst_;
    if (pending_ > 0 && burst) {
        pending_ = std::min(pending_, now);
        return 0;
    }
    double shown = 0;
    if (pending_ > 0) {
        const double borne = std::min(pending_, now);
        if (borne > tolerance) shown = borne;
        pending_ = 0;
    }
    if (now - shown > tolerance) pending_ = now - shown;
    return shown;
}

std::uint64_t FrameLedger::Count(double lost) {
    if (lost <= 0) return 0;
    const auto frames = static_cast<std::uint64_t>(std::llround(lost * rate_));
    counted_ += static_cast<double>(frames);  // never captured: as if delivered
    return frames;
}

std::uint64_t FrameLedger::Settle(BootClock::time_point at, long delay) {
    // A reading with no new frames tells nothing: the stream may merely be late with them.
    if (!fresh_ || rate_ <= 0) return 0;
    fresh_ = false;
    const bool believed = Believable(at, delay);
    const std::uint64_t lost = Count(Shown(at, delay, believed));
    // While a lag waits to be told, neither level may take it in; and a position is first
    // taken up only where the frames read owe nothing.
    const bool waiting = pending_ > 0;
    if (!waiting) reads_.Follow(ReadLag(at), at, readTolerance_);
    if (believed && (position_.Primed() || !waiting)) {
        if (!waiting) position_.Follow(PositionLag(at, delay), at, positionTolerance_);
        believedAt_ = counted_ + static_cast<double>(delay);
        unbelieved_ = 0;
    } else if (position_.Primed() && ++unbelieved_ >= kUnbelievedReadings) {
        position_.Reset();
        believedAt_ = 0;
    }
    previous_ = counted_ + static_cast<double>(std::max(delay, 0L));
    previousDelay_ = static_cast<double>(std::max(delay, 0L));
    previousAt_ = at;
    return lost;
}

void FrameLedger::Press(BootClock::time_point at) {
    pressAt_ = at;
    pressPosition_ = -1;
}

std::uint64_t FrameLedger::Outstanding(BootClock::time_point at, long delay) {
    if (!flowing_ || rate_ <= 0) return 0;
    // A source that has delivered nothing for longer than its rhythm allows is not capturing,
    // whatever its delay says (PipeWire's own plugin goes on counting from its last cycle).
    const bool delivering = Seconds(pressAt_ - framesAt_) <= readTolerance_;
    double captured = 0;  // [frames] by the press, as counted_ counts them
    if (delivering && Believable(at, delay)) {
        pressPosition_ = counted_ + static_cast<double>(delay) - Seconds(at - pressAt_) * rate_;
        captured = pressPosition_;
    } else if (reads_.Primed()) {
        // What the frames read would have reached at their level.
        captured = (Seconds(pressAt_ - firstAt_) - reads_.Expected(pressAt_)) * rate_;
    }
    return captured > counted_ ? static_cast<std::uint64_t>(std::llround(captured - counted_)) : 0;
}

std::uint64_t FrameLedger::Reckon() {
    if (!flowing_ || rate_ <= 0) return 0;
    double lost = 0;
    if (position_.Primed()) {
        // Without a position to believe at the press, the stream had captured what its last
        // believed reading said, or what has been read since, if more.
        const double position =
            pressPosition_ >= 0 ? pressPosition_ : std::max(believedAt_, counted_);
        const double e =
            Seconds(pressAt_ - firstAt_) - position / rate_ - position_.Expected(pressAt_);
        if (e > positionTolerance_) lost = e;
    } else if (reads_.Primed()) {
        const double r = ReadLag(pressAt_) - reads_.Expected(pressAt_);
        if (r > readTolerance_) lost = r;
    }
    pressPosition_ = -1;
    pending_ = 0;  // in the reckoning now
    return Count(lost);
}
