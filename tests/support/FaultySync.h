// SPDX-License-Identifier: GPL-3.0-or-later
// Stands in for the RIFF writer's syncs while it lives, to fail them the way a disk does:
//
//     FaultySync sync(FaultySync::Mode::kFirstFails, EIO);
//     ... open a file and start its thread, which syncs it at once ...
//     ... complete the file: the failure must be reported, though the final sync succeeds ...
//
// Directory syncs succeed and are counted with the directory they were asked for. Data
// syncs are counted by the file they were asked for, and can be held, as a slow disk holds
// them, before the mode decides them:
//
//     sync.HoldDataSyncs(std::chrono::seconds(5));  // each waits up to 5 s, or Release()
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mm/Mmio.h"

class FaultySync {
public:
    enum class Mode {
        kSucceed,  // every sync succeeds at once
        kFailAll,  // every data sync fails with the error
        // The first data sync fails with the error, the later ones succeed: the system tells
        // a writeback error to one sync only.
        kFirstFails,
    };
    struct DirectorySync {
        dev_t dev;
        ino_t ino;
        int dataSyncsBefore;  // data syncs that had ended before it began
    };

    FaultySync(Mode mode, int error) {
        State& s = Get();
        std::lock_guard lock(s.mutex);
        s.mode = mode;
        s.error = error;
        s.owner = std::this_thread::get_id();
        s.failed = 0;
        s.dataSyncs.clear();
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

    // From now on the data syncs do what mode says.
    void SetMode(Mode mode, int error) {
        std::lock_guard lock(Get().mutex);
        Get().mode = mode;
        Get().error = error;
    }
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

    // Data syncs that have ended, of any file, or of the file at path.
    int DataSyncsEnded() const {
        std::lock_guard lock(Get().mutex);
        return static_cast<int>(Get().dataSyncs.size());
    }
    int DataSyncsOf(const std::string& path) const {
        struct stat st = {};
        if (::stat(path.c_str(), &st) != 0) return 0;
        std::lock_guard lock(Get().mutex);
        int n = 0;
        for (const auto& [dev, ino] : Get().dataSyncs) n += dev == st.st_dev && ino == st.st_ino;
        return n;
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
        int failed = 0;
        std::vector<std::pair<dev_t, ino_t>> dataSyncs;  // that have ended, in order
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
        struct stat st = {};
        ::fstat(fd, &st);
        if (target == MmioSyncTarget::kDirectory) {
            s.directories.push_back({st.st_dev, st.st_ino, static_cast<int>(s.dataSyncs.size())});
            return 0;
        }
        if (std::this_thread::get_id() == s.owner) ++s.ownerDataSyncs;
        if (s.holding) {
            ++s.held;
            s.changed.notify_all();
            s.changed.wait_for(lock, s.holdFor, [&s] { return !s.holding; });
            --s.held;
        }
        s.dataSyncs.emplace_back(st.st_dev, st.st_ino);
        s.changed.notify_all();
        if (s.mode == Mode::kSucceed || (s.mode == Mode::kFirstFails && s.dataSyncs.size() > 1))
            return 0;
        ++s.failed;
        errno = s.error;
        return -1;
    }
};
