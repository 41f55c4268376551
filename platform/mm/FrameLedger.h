// SPDX-License-Identifier: GPL-3.0-or-later
// The frames a capture stream has delivered against the time passed since its first ones.
// Whatever falls short of the time, beyond the stream's own delivery rhythm, was never
// captured: lost audio, however short.
//
// The offset of the frames from the clock is followed by a small second-order loop (its
// level and its rate), so that a card whose clock runs up to a few hundred ppm apart from
// the system's drifts the level along without a report, and only a jump stands out. The
// offset is read only once the reader has read everything there was (caught up): then the
// latest frame is as recent as the server's delivery makes it, and the readings vary by no
// more than the server's quantum. A reader held up once (a loaded machine) lags one
// reading: a loss is what two readings in a row show, the lesser of the two. Pure: the
// caller brings the times.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/mm/BootClock.h"

class FrameLedger {
public:
    explicit FrameLedger(std::uint32_t rate) : rate_(rate) {}

    // A new stream: time is counted from its next frames. tolerance: how far a reading may
    // lag the level before the lag is loss.
    void Restart(BootClock::duration tolerance);
    // Frames delivered at `at`; or frames known lost otherwise (an overrun's), which the
    // ledger must not count again.
    void Add(std::uint64_t frames, BootClock::time_point at);
    void Credit(std::uint64_t frames);
    // The reader has caught up at `at`: the frames found lost since the last reading [frames],
    // 0 mostly; they are counted, so a loss is told once.
    std::uint64_t Settle(BootClock::time_point at);
    // The frames short of the time at `at`, against the level, as they stand: for a stream that
    // has stopped delivering. Changes nothing.
    std::uint64_t Shortfall(BootClock::time_point at) const;
    // What the latest reading showed lost, with no second reading yet to bear it out: at the
    // end of a stream, it is all there will be [frames]. Changes nothing.
    std::uint64_t Unconfirmed() const;

    bool Flowing() const { return flowing_; }

private:
    // The lag of the frames behind the clock at `at` [s]; positive when they fall short.
    double Lag(BootClock::time_point at) const;
    // Where the level stands at `at` [s].
    double Predicted(BootClock::time_point at) const;

    const double rate_;                // [frames/s]
    double tolerance_ = 0;             // [s]
    bool flowing_ = false;             // frames have come since the (re)start
    bool fresh_ = false;               // frames have come since the last reading
    bool primed_ = false;              // a reading has set the level
    double suspect_ = 0;               // the loss the latest reading showed [s]; 0 if none
    BootClock::time_point firstAt_{};  // the stream's first frames
    BootClock::time_point levelAt_{};  // of the latest reading
    double frames_ = 0;                // delivered and credited since the first frames
    double level_ = 0;                 // the lag the loop expects [s]
    double drift_ = 0;  // how fast the lag grows [s/s]: the card's clock against the system's
};
