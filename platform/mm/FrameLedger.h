// SPDX-License-Identifier: GPL-3.0-or-later
// A capture stream's frames against the time passed since its first ones. Whatever falls
// short of the time was never captured: lost audio, however short, told as it shows.
//
// The ledger holds the source's capture position (frames read plus what the source says it
// holds, its delay) against the clock, so that frames a sound server keeps back for a while
// are no loss and need no waiting: the position counts them as captured. Where the source
// gives no believable position, the frames read are held against the clock instead, with
// a tolerance of the server's delivery rhythm, and a lag they show is told at the next
// reading that is not part of the same delivery, as the less of the two. Beside a position
// the frames read say nothing more: they lag by what the server holds, which it says.
//
// Each of the two is a lag (the clock less the frames) followed by a slow second-order loop
// that tracks a card's clock running a few hundred ppm apart from the system's and nothing
// faster, so that repeated small drops add up until they are told. Pure: the caller brings
// the times and the delays.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/mm/BootClock.h"

class FrameLedger {
public:
    explicit FrameLedger(std::uint32_t rate) : rate_(rate) {}

    // A new stream: time is counted from its next frames. period: how much the source hands
    // over at a time; readTolerance: how far the frames read may lag their level before the
    // lag is loss (the server's rhythm); position: the same for the capture position;
    // bufferFrames: the source's buffer, which no believable delay fills.
    void Restart(BootClock::duration period, BootClock::duration readTolerance,
                 BootClock::duration positionTolerance, std::uint64_t bufferFrames);
    // Frames read at `at`; or frames known lost otherwise (an overrun's), which the ledger
    // must not count again.
    void Add(std::uint64_t frames, BootClock::time_point at);
    void Credit(std::uint64_t frames);
    // The reader has read all there is at `at`, and the source then held `delay` frames
    // (negative: it cannot tell). The frames found lost since the last reading; they are
    // counted, so a loss is told once.
    std::uint64_t Settle(BootClock::time_point at, long delay);
    // A stop pressed at `at`: what the stream had captured by then is what it is held to.
    void Press(BootClock::time_point at);
    // The stop's read-out begins at `at`, the source holding `delay` frames (negative: it
    // cannot tell): how many frames it had captured by the press that have not been read,
    // which the read-out is to bring.
    std::uint64_t Outstanding(BootClock::time_point at, long delay);
    // The stop's reckoning, once the read-out is over or no longer waited for: what the
    // stream lacked at the press, every frame read by now counted as captured before it.
    // Counted, so told once.
    std::uint64_t Reckon();

    bool Flowing() const { return flowing_; }

private:
    // A lag [s] and the loop that follows it.
    class Track {
    public:
        bool Primed() const { return primed_; }
        void Reset() { *this = Track(); }
        // Where the loop expects the lag at `at` [s].
        double Expected(BootClock::time_point at) const;
        // Takes in a reading, once any loss it showed is counted: the first sets the level,
        // one ahead of it (frames sooner than ever) moves it there, and any other moves
        // the loop a little, never by more than `tolerance` shows.
        void Follow(double lag, BootClock::time_point at, double tolerance);

    private:
        bool primed_ = false;
        double level_ = 0;  // the lag the loop expects at at_ [s]
        double drift_ = 0;  // how fast the lag grows [s/s]: the card's clock against ours
        BootClock::time_point at_{};
    };

    // The lags at `at` [s]: of the frames read, and of the position with `delay`.
    double ReadLag(BootClock::time_point at) const;
    double PositionLag(BootClock::time_point at, long delay) const;
    // Whether a delay read at `at` gives a position to believe: one there is, short of
    // filling the buffer, never behind the position last believed; and not a position standing
    // still while the server hands over what it held, which is a source that has stopped (a gap
    // shows at the next reading) or a delay not kept up to date.
    bool Believable(BootClock::time_point at, long delay) const;
    // The loss a reading shows [s], by the position when `believed`, else by the frames read.
    double Shown(BootClock::time_point at, long delay, bool believed);
    // Counts `lost` [s] as delivered and says how many frames that is.
    std::uint64_t Count(double lost);

    const double rate_;                // [frames/s]
    double burst_ = 0;                 // [s] readings closer than this are one delivery
    double readTolerance_ = 0;         // [s]
    double positionTolerance_ = 0;     // [s]
    double buffer_ = 0;                // [frames]
    bool flowing_ = false;             // frames have come since the (re)start
    bool fresh_ = false;               // frames have come since the last reading
    BootClock::time_point firstAt_{};  // the stream's first frames
    double counted_ = 0;               // frames read, credited and counted lost [frames]
    Track reads_;
    Track position_;
    int unbelieved_ = 0;        // readings in a row whose position was not believed
    double pending_ = 0;        // [s] a lag of the frames read, to be told at the next reading
    double believedAt_ = 0;     // [frames] the position last believed
    double previous_ = -1;      // [frames] the position of the latest reading; -1: none
    double previousDelay_ = 0;  // [frames] its delay
    BootClock::time_point previousAt_{};
    BootClock::time_point framesAt_{};  // the latest frames read
    BootClock::time_point pressAt_{};   // of the stop
    double pressPosition_ = -1;         // [frames] at the press; -1: not believed
};
