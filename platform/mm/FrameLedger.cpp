// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/FrameLedger.h"

#include <algorithm>
#include <cmath>

namespace {

// The loop's natural frequency [rad/s] and damping: it settles in a few seconds, slowly
// beside a loss (told at the reading that shows it) and fast beside a card's drift (a few
// ms an hour at 100 ppm stays well inside the tolerance).
constexpr double kOmega = 0.5;
constexpr double kDamping = 0.7071;
// Readings further apart count as this far apart for the loop's gains [s], which keeps
// the loop stable after a pause in the readings.
constexpr double kMaxStepS = 0.5;
// No card's clock is this far off the system's [s/s]; the rate estimate stays within it.
constexpr double kMaxDrift = 1e-3;
// A reading sooner than this share of the stream's beat (the usual time between readings)
// belongs to the delivery before it; how fast the beat follows the readings.
constexpr double kBacklogShare = 0.5;
constexpr double kBeatGain = 0.1;

double Seconds(BootClock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

void FrameLedger::Restart(BootClock::duration tolerance, BootClock::duration bearOut) {
    tolerance_ = Seconds(tolerance);
    bearOut_ = Seconds(bearOut);
    flowing_ = fresh_ = primed_ = false;
    frames_ = level_ = drift_ = suspect_ = beat_ = 0;
    shown_.clear();
}

void FrameLedger::Add(std::uint64_t frames, BootClock::time_point at) {
    if (!flowing_) {
        // A stream takes its time to start (PulseAudio's monitor a second or two): time
        // passes from its first frames.
        flowing_ = true;
        firstAt_ = at;
    }
    frames_ += static_cast<double>(frames);
    fresh_ = true;
}

void FrameLedger::Credit(std::uint64_t frames) {
    if (flowing_) frames_ += static_cast<double>(frames);
}

double FrameLedger::Lag(BootClock::time_point at) const {
    return Seconds(at - firstAt_) - (rate_ > 0 ? frames_ / rate_ : 0.0);
}

double FrameLedger::Predicted(BootClock::time_point at) const {
    return level_ + drift_ * Seconds(at - levelAt_);
}

std::uint64_t FrameLedger::Settle(BootClock::time_point at) {
    // A reading with no new frames tells nothing: the stream may merely be late with them.
    if (!fresh_ || rate_ <= 0) return 0;
    fresh_ = false;
    const double lag = Lag(at);
    if (!primed_) {
        primed_ = true;
        level_ = lag;
        levelAt_ = readAt_ = at;
        return 0;
    }
    // Readings much closer together than the stream's beat are one delivery: a server
    // handing over its backlog (PipeWire's frames in a pause's place) in a few quick reads.
    const double sinceRead = Seconds(at - readAt_);
    readAt_ = at;
    const bool backlog = beat_ > 0 && sinceRead < beat_ * kBacklogShare;
    const double expected = Predicted(at);
    const double error = lag - expected;
    // The beat follows the readings of a stream in its rhythm, never a gap's.
    if (error <= tolerance_)
        beat_ = beat_ > 0 ? beat_ + kBeatGain * (sinceRead - beat_) : sinceRead;
    if (suspect_ > 0) return BearOut(error, backlog, at);
    if (error > tolerance_) {
        Suspect(error, at);
        return 0;
    }
    const double step = std::min(Seconds(at - levelAt_), kMaxStepS);
    levelAt_ = at;
    if (error < -tolerance_) {
        // Well ahead of the level: frames the server held before (a late start, a
        // backlog). The level is where they put it.
        level_ = lag;
        return 0;
    }
    level_ = expected + 2 * kDamping * kOmega * step * error;
    drift_ = std::clamp(drift_ + kOmega * kOmega * step * error, -kMaxDrift, kMaxDrift);
    return 0;
}

void FrameLedger::Suspect(double error, BootClock::time_point at) {
    suspect_ = error;
    suspectAt_ = at;
    shown_.clear();
    shown_.push_back(error);
}

std::uint64_t FrameLedger::BearOut(double error, bool backlog, BootClock::time_point at) {
    if (error > suspect_ + Spread()) {
        // A gap still going on when the server handed over the last frames it had: the
        // time to bear it out starts here.
        Suspect(error, at);
        return 0;
    }
    if (backlog || Seconds(at - suspectAt_) < beat_) {
        // The rest of the delivery that showed it: sooner than the stream's next one (a
        // server's backlog, read in a few reads that a busy machine may spread out).
        shown_.back() = error;
    } else if (error <= tolerance_ || error >= suspect_ - beat_ - Spread()) {
        shown_.push_back(error);
    }
    // Else a delivery short of the suspected loss by more than a beat's frames, and still
    // short of the time: the server handing over sooner than before (PulseAudio after a
    // suspend), which gives back nothing the gap cost.
    if (Seconds(at - suspectAt_) < bearOut_) return 0;
    const double shown = ShownLoss();
    suspect_ = 0;
    shown_.clear();
    if (shown <= tolerance_) return 0;  // the lag went away: late frames, none lost
    const auto lost = static_cast<std::uint64_t>(std::llround(shown * rate_));
    // Never captured: counted as if delivered, so the level stays where it was.
    frames_ += static_cast<double>(lost);
    level_ = Lag(at);
    levelAt_ = at;
    return lost;
}

double FrameLedger::ShownLoss() const {
    if (shown_.empty()) return 0;
    std::vector<double> v = shown_;
    const std::size_t n = v.size();
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2), v.end());
    const double upper = v[n / 2];
    if (n % 2 != 0) return upper;
    const double lower =
        *std::max_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n / 2));
    return (lower + upper) / 2;
}

std::uint64_t FrameLedger::Unconfirmed() const {
    const double shown = suspect_ > 0 ? ShownLoss() : 0;
    return shown > tolerance_ ? static_cast<std::uint64_t>(std::llround(shown * rate_)) : 0;
}

std::uint64_t FrameLedger::Shortfall(BootClock::time_point at) const {
    if (!primed_ || rate_ <= 0) return 0;
    const double error = Lag(at) - Predicted(at);
    return error > 0 ? static_cast<std::uint64_t>(std::llround(error * rate_)) : 0;
}
