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
// reading, and a server held up for a while hands its frames over late: a loss is what the
// median reading shows over a second of deliveries from the first reading that lags, so
// that neither a few late deliveries nor a server's uneven rhythm (readings early and late
// of the level by turns) make a loss or hide one; readings in quick succession are one
// delivery (a server's backlog), and a later delivery that comes much sooner than the first
// showed is the server shortening its delay, which gives nothing back.
// Pure: the caller brings the times.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "platform/mm/BootClock.h"

class FrameLedger {
public:
    explicit FrameLedger(std::uint32_t rate) : rate_(rate) { shown_.reserve(kShownReserve); }

    // A new stream: time is counted from its next frames. tolerance: how far a reading may
    // lag the level before the lag is loss; bearOut: for how long the lag must hold.
    void Restart(BootClock::duration tolerance, BootClock::duration bearOut);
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
    // What the readings show lost, not borne out yet: at the end of a stream, it is all there
    // will be [frames]. Changes nothing.
    std::uint64_t Unconfirmed() const;

    bool Flowing() const { return flowing_; }

private:
    // The lag of the frames behind the clock at `at` [s]; positive when they fall short.
    double Lag(BootClock::time_point at) const;
    // Where the level stands at `at` [s].
    double Predicted(BootClock::time_point at) const;
    // How far two readings of one gap may differ and still show the same loss [s]: the
    // readings' own spread, which the tolerance bounds.
    double Spread() const { return 2 * tolerance_; }
    // A reading that lags by `error` [s] begins a suspected loss, or begins it again.
    void Suspect(double error, BootClock::time_point at);
    // A reading while a loss is suspected: the frames found lost once it is borne out.
    std::uint64_t BearOut(double error, bool backlog, BootClock::time_point at);
    // The median of what the readings since the suspicion began show [s].
    double ShownLoss() const;

    // Room for a second's readings, so that the reader rarely allocates.
    static constexpr std::size_t kShownReserve = 128;
    const double rate_;     // [frames/s]
    double tolerance_ = 0;  // [s]
    // A loss is borne out by the stream lagging for this long [s]: a server held up for a
    // while (a loaded machine) hands its frames over late, and once they are in, the lag is gone.
    double bearOut_ = 0;
    bool flowing_ = false;               // frames have come since the (re)start
    bool fresh_ = false;                 // frames have come since the last reading
    bool primed_ = false;                // a reading has set the level
    double suspect_ = 0;                 // the loss the first reading showed [s]; 0 if none
    std::vector<double> shown_;          // what each reading since then shows [s]
    BootClock::time_point suspectAt_{};  // when they began to show it
    BootClock::time_point firstAt_{};    // the stream's first frames
    BootClock::time_point levelAt_{};    // of the latest reading that moved the level
    BootClock::time_point readAt_{};     // of the latest reading
    double beat_ = 0;                    // the usual time between readings [s]; 0: not known yet
    double frames_ = 0;                  // delivered and credited since the first frames
    double level_ = 0;                   // the lag the loop expects [s]
    double drift_ = 0;  // how fast the lag grows [s/s]: the card's clock against the system's
};
