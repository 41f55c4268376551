// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the RIFF writer's syncs while it lives, to fail them the way a disk does:
//
//     FaultySync sync(FaultySync::Mode::kBackgroundBlocksThenFails, EIO);
//     ... open a file with a short background sync period ...
//     ASSERT_TRUE(sync.WaitForBlockedBackgroundSync(5000));
//     ... complete the file: the failure must be reported ...
//
// Directory syncs succeed and are counted with the directory they were asked for. Data
// syncs can also be held, as a slow disk holds them, before the mode decides them:
//
//     sync.HoldDataSyncs(std::chrono::seconds(5));  // each waits up to 5 s, or Release()
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/mm/Mmio.h"

class FaultySync {
public:
    enum class Mode {
        kSucceed,  // every sync succeeds at once
        kFailAll,  // every data sync fails with the error
        // A data sync on another thread than the constructing one (the background sync)
        // blocks until this thread syncs data too, or a second has passed, and then fails
        // with the error; this thread's own syncs succeed. The system tells a writeback
        // error to one of two racing syncs only: here the background one, last.
        kBackgroundBlocksThenFails,
    };
    struct DirectorySync {
        dev_t dev;
        ino_t ino;
        bool background;  // not on the constructing thread
    };

    FaultySync(Mode mode, int error) {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        s.mode = mode;
        s.error = error;
        s.owner = std::this_thread::get_id();
        s.backgroundBlocked = s.ownerSynced = false;
        s.failed = 0;
        s.holding = false;
        s.held = s.ownerDataSyncs = 0;
        s.directories.clear();
        SetMmioSyncForTesting(&Sync);
    }
    ~FaultySync() {
        Release();
        SetMmioSyncForTesting(nullptr);
    }
    FaultySync(const FaultySync&) = delete;
    FaultySync& operator=(const FaultySync&) = delete;

    // From now on each data sync waits until Release() or until upTo has passed, whichever
    // comes first, and then does what the mode says.
    void HoldDataSyncs(std::chrono::milliseconds upTo) {
        std::lock_guard lock(Get().mutex);
        Get().holding = true;
        Get().holdFor = upTo;
    }
    void Release() {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        s.holding = false;
        s.changed.notify_all();
    }
    // Until n data syncs are being held at once.
    bool WaitForHeldSyncs(int n, int timeoutMs) {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&s, n] { return s.held >= n; });
    }
    // Data syncs that ran on the constructing thread (the GUI thread, in the recorder's tests).
    int DataSyncsOnThisThread() const {
        std::lock_guard lock(Get().mutex);
        return Get().ownerDataSyncs;
    }

    // Until a background data sync is waiting to fail.
    bool WaitForBlockedBackgroundSync(int timeoutMs) {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&s] { return s.backgroundBlocked; });
    }
    int FailedSyncs() const {
        std::lock_guard lock(Get().mutex);
        return Get().failed;
    }
    std::vector<DirectorySync> DirectorySyncs() const {
        std::lock_guard lock(Get().mutex);
        return Get().directories;
    }

private:
    struct State {
        std::mutex mutex;  // guards all of it: the test thread and the sync threads
        std::condition_variable changed;
        Mode mode = Mode::kFailAll;
        int error = 0;
        std::thread::id owner;
        bool backgroundBlocked = false;
        bool ownerSynced = false;
        int failed = 0;
        std::vector<DirectorySync> directories;
        bool holding = false;
        std::chrono::milliseconds holdFor{0};
        int held = 0;  // data syncs being held now
        int ownerDataSyncs = 0;
    };
    static State& Get() {
        static State state;
        return state;
    }

    static int Sync(int fd, MmioSyncTarget target) {
        State& s = Get();
        std::unique_lock lock(s.mutex);
        const bool background = std::this_thread::get_id() != s.owner;
        if (target == MmioSyncTarget::kDirectory) {
            struct stat st = {};
            ::fstat(fd, &st);
            s.directories.push_back({st.st_dev, st.st_ino, background});
            return 0;
        }
        if (!background) ++s.ownerDataSyncs;
        if (s.holding) {
            ++s.held;
            s.changed.notify_all();
            s.changed.wait_for(lock, s.holdFor, [&s] { return !s.holding; });
            --s.held;
        }
        if (s.mode == Mode::kSucceed) return 0;
        if (s.mode == Mode::kBackgroundBlocksThenFails) {
            if (!background) {
                s.ownerSynced = true;
                s.changed.notify_all();
                return 0;
            }
            s.backgroundBlocked = true;
            s.changed.notify_all();
            s.changed.wait_for(lock, std::chrono::seconds(1), [&s] { return s.ownerSynced; });
        }
        ++s.failed;
        errno = s.error;
        return -1;
    }
};
