// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/Mmio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

// The handle: a descriptor and the position that the writes have really reached, counted
// from what write() returned rather than asked of the file, so that a short write leaves
// the chunk arithmetic describing the bytes on disk. The descriptors do not change while
// the worker runs; it closes them itself when told to complete the file, and is joined
// before anyone else closes them, so it needs no lock to use them.
struct HMMIO__ {
    int fd = -1;
    int dirFd = -1;         // the file's folder until synced once; -1 when it cannot be opened
    int folderFd = -1;      // the same folder (O_PATH), where the file takes its name
    std::string path;       // the name as given, for the trace
    std::string name;       // the name it takes in that folder
    std::string tempName;   // without O_TMPFILE: its hidden name there until then
    std::uint64_t pos = 0;  // [bytes], held writes included

    // Between mmioHoldWrites and mmioFlush: what was written, not yet in the file; it ends
    // at pos.
    bool holding = false;
    std::string held;

    // The file's own thread: it syncs the file every period until told otherwise.
    enum class Order { kSync, kEnd, kComplete };
    // Whether the file has its name: kWaiting -> kAllowed (mmioPublish, a completion) ->
    // kNamed once a data sync has succeeded; -> kForgone (mmioForgoName, a close without
    // completion, a failed link), after which it never takes it.
    enum class Naming { kWaiting, kAllowed, kNamed, kForgone };
    std::thread worker;
    std::mutex mutex;  // guards order, done, naming and synced; held while the name is put
    std::condition_variable orderChanged;
    Order order = Order::kSync;
    Naming naming = Naming::kWaiting;
    bool synced = false;            // a data sync has succeeded since the header was written
    std::function<void()> done;     // called by the worker once it has completed the file
    std::atomic<int> syncError{0};  // errno of a failed periodic sync, until reported

    // Without a thread of its own, the writer syncs the file as it writes.
    bool syncsInline = false;
    std::chrono::milliseconds period{0};
    std::chrono::steady_clock::time_point nextSync;

    // What completing the file met, once it has (on the worker: read after joining it).
    bool completed = false;
    MMRESULT completion = MMSYSERR_NOERROR;
    int completionErrno = 0;
};

namespace {

constexpr std::uint64_t kMaxChunkSize = 0xFFFFFFFFu;

int SyncForReal(int fd, MmioSyncTarget target) {
    return target == MmioSyncTarget::kData ? ::fdatasync(fd) : ::fsync(fd);
}

std::atomic<MmioSyncFunction> g_sync{&SyncForReal};
std::atomic<MmioTraceFunction> g_trace{nullptr};
std::atomic<MmioThreadFailure> g_threadFailure{MmioThreadFailure::kNone};
std::atomic<bool> g_noTmpfile{false};

void Trace(MmioCall call, bool ended, int fd, const char* path = nullptr, std::uint64_t offset = 0,
           const void* data = nullptr, std::uint64_t size = 0) {
    if (const MmioTraceFunction trace = g_trace.load(); trace != nullptr)
        trace({call, ended, fd, path, offset, data, size});
}

// Puts the file's data, or its folder, on stable storage.
int Sync(HMMIO h, MmioSyncTarget target) {
    const MmioCall call =
        target == MmioSyncTarget::kData ? MmioCall::kSyncData : MmioCall::kSyncDirectory;
    Trace(call, false, h->fd);
    const int r = g_sync.load()(target == MmioSyncTarget::kData ? h->fd : h->dirFd, target);
    const int e = errno;
    Trace(call, true, h->fd);
    errno = e;
    return r;
}

int CloseFile(int fd) {
    const int r = ::close(fd);
    const int e = errno;
    Trace(MmioCall::kClose, true, fd);
    errno = e;
    return r;
}

void KeepFirstError(std::atomic<int>& error, int e) {
    int expected = 0;
    if (e != 0) error.compare_exchange_strong(expected, e);
}

// 0, or the errno of a sync of the file's data that failed.
int SyncData(HMMIO h) {
    return Sync(h, MmioSyncTarget::kData) == 0 ? 0 : errno;
}

// Puts the file's name on stable storage, once it has taken it: without it a power cut
// can lose the name of a file whose data was synced. Returns 0 or an errno.
int SyncDirectoryOnce(HMMIO h) {
    if (h->dirFd < 0) return 0;
    int error = Sync(h, MmioSyncTarget::kDirectory) == 0 ? 0 : errno;
    if (error == EINVAL) error = 0;  // a file system whose directories take no sync
    ::close(h->dirFd);
    h->dirFd = -1;
    return error;
}

// A hidden name in the file's folder that no file has yet: ".tuvlan-" and six letters.
std::string HiddenName() {
    static std::atomic<unsigned> g_count{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t v = static_cast<std::uint64_t>(now.tv_nsec) * 2654435761u ^
                      static_cast<std::uint64_t>(::getpid()) << 20 ^ g_count.fetch_add(7919);
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string name = ".tuvlan-";
    for (int i = 0; i < 6; ++i, v /= 62) name += kLetters[v % 62];
    return name;
}

std::string ProcPath(int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return path;
}

// Gives an O_TMPFILE file a name that a file has already: a hidden one first, then that
// renamed over the other, so that the name always stands for one whole file.
int LinkOver(HMMIO h, const std::string& proc) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = HiddenName();
        if (::linkat(AT_FDCWD, proc.c_str(), h->folderFd, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (::renameat(h->folderFd, hidden.c_str(), h->folderFd, h->name.c_str()) == 0) return 0;
        const int e = errno;
        ::unlinkat(h->folderFd, hidden.c_str(), 0);
        return e;
    }
    return EEXIST;
}

// Puts the file under its name, replacing a file of that name in one step. Called with the
// mutex held; returns 0 or an errno, and a name that could not be put is not tried again.
int PutName(HMMIO h) {
    Trace(MmioCall::kName, false, h->fd, h->path.c_str());
    int error = 0;
    if (!h->tempName.empty()) {
        if (::renameat(h->folderFd, h->tempName.c_str(), h->folderFd, h->name.c_str()) != 0) {
            error = errno;
        } else {
            h->tempName.clear();
        }
    } else {
        const std::string proc = ProcPath(h->fd);
        if (::linkat(AT_FDCWD, proc.c_str(), h->folderFd, h->name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            error = errno == EEXIST ? LinkOver(h, proc) : errno;
    }
    h->naming = error == 0 ? HMMIO__::Naming::kNamed : HMMIO__::Naming::kForgone;
    Trace(MmioCall::kName, true, h->fd, h->path.c_str());
    return error;
}

// The name, once allowed and once the header is on stable storage, and then the folder.
// Returns the first errno.
int NameIfDue(HMMIO h) {
    {
        std::lock_guard lock(h->mutex);
        if (h->naming != HMMIO__::Naming::kAllowed || !h->synced) return 0;
        if (const int e = PutName(h); e != 0) return e;
    }
    return SyncDirectoryOnce(h);
}

// After a sync of the file's data that returned e: the error kept, and the name put if due.
void AfterSync(HMMIO h, int e) {
    KeepFirstError(h->syncError, e);
    if (e != 0) return;
    {
        std::lock_guard lock(h->mutex);
        h->synced = true;
    }
    KeepFirstError(h->syncError, NameIfDue(h));
}

// 0, or the errno of a periodic sync that failed unreported, else of the close. A file
// that never took its name goes with it: an O_TMPFILE one by itself, a hidden name here.
int CloseDescriptors(HMMIO h) {
    if (h->dirFd >= 0) ::close(h->dirFd);
    h->dirFd = -1;
    int error = h->syncError.exchange(0);
    if (h->fd >= 0 && CloseFile(h->fd) != 0 && error == 0) error = errno;
    h->fd = -1;
    {
        std::lock_guard lock(h->mutex);
        if (h->naming != HMMIO__::Naming::kNamed) h->naming = HMMIO__::Naming::kForgone;
    }
    if (!h->tempName.empty()) ::unlinkat(h->folderFd, h->tempName.c_str(), 0);
    h->tempName.clear();
    if (h->folderFd >= 0) ::close(h->folderFd);
    h->folderFd = -1;
    return error;
}

// The final sync, the name if the file has none yet and its folder, and the close: what
// completing a file is, on its own thread or, without one, on the caller's. The system
// tells a writeback error to one sync only, so a periodic sync's failure fails the
// completion too. A file whose syncs failed takes its name all the same: the failure is
// told, and what reached the file stays readable under the name.
void Complete(HMMIO h) {
    int error = h->syncError.exchange(0);
    MMRESULT result = MMSYSERR_NOERROR;
    if (const int e = SyncData(h); error == 0) error = e;
    {
        std::lock_guard lock(h->mutex);
        h->synced = true;
        if (h->naming == HMMIO__::Naming::kWaiting) h->naming = HMMIO__::Naming::kAllowed;
    }
    if (const int n = NameIfDue(h); error == 0) error = n;
    if (error != 0) result = MMIOERR_CANNOTWRITE;
    if (const int c = CloseDescriptors(h); c != 0 && error == 0) {
        result = MMIOERR_CANNOTCLOSE;
        error = c;
    }
    h->completed = true;
    h->completion = result;
    h->completionErrno = error;
}

// The period counts from each sync's start, so that what a cut can lose is the period and
// the time the sync under way takes, however slow the disk.
void Work(HMMIO h, std::chrono::milliseconds period) {
    auto began = std::chrono::steady_clock::now();
    AfterSync(h, SyncData(h));
    std::unique_lock lock(h->mutex);
    const auto woken = [h] {
        return h->order != HMMIO__::Order::kSync ||
               (h->naming == HMMIO__::Naming::kAllowed && h->synced);
    };
    while (h->order == HMMIO__::Order::kSync) {
        if (h->orderChanged.wait_until(lock, began + period, woken)) {
            if (h->order != HMMIO__::Order::kSync) break;
            lock.unlock();
            KeepFirstError(h->syncError, NameIfDue(h));  // mmioPublish, once synced
            lock.lock();
            continue;
        }
        lock.unlock();
        began = std::chrono::steady_clock::now();
        AfterSync(h, SyncData(h));
        lock.lock();
    }
    if (h->order != HMMIO__::Order::kComplete) return;
    const std::function<void()> done = std::move(h->done);
    lock.unlock();
    Complete(h);
    if (done) done();
}

// Starts the worker; false, with nothing started, when the system has no thread to give
// (std::system_error) or no memory for one (std::bad_alloc).
bool StartWorker(HMMIO h, std::chrono::milliseconds period) {
    try {
        switch (g_threadFailure.load()) {
            case MmioThreadFailure::kSystemError:
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            case MmioThreadFailure::kBadAlloc:
                throw std::bad_alloc();
            case MmioThreadFailure::kNone:
                break;
        }
        h->worker = std::thread(Work, h, period);
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Tells the worker what to do next, unless it has been told already; false then.
bool Tell(HMMIO h, HMMIO__::Order order, std::function<void()> done) {
    {
        std::lock_guard lock(h->mutex);
        if (h->order != HMMIO__::Order::kSync) return false;
        h->order = order;
        h->done = std::move(done);
    }
    h->orderChanged.notify_all();
    return true;
}

// Writes all of n bytes at offset (or at the end written so far when offset < 0);
// returns how many reached the file.
std::uint64_t WriteFully(HMMIO h, const void* data, std::uint64_t n, off_t offset) {
    const char* p = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (done < n) {
        const std::uint64_t at = (offset < 0 ? h->pos : static_cast<std::uint64_t>(offset)) + done;
        Trace(MmioCall::kWrite, false, h->fd, nullptr, at, nullptr, n - done);
        const ssize_t r = offset < 0 ? ::write(h->fd, p + done, n - done)
                                     : ::pwrite(h->fd, p + done, n - done, static_cast<off_t>(at));
        const int e = errno;
        Trace(MmioCall::kWrite, true, h->fd, nullptr, at, p + done,
              r > 0 ? static_cast<std::uint64_t>(r) : 0);
        errno = e;
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;  // a file that takes nothing more is full
        if (r <= 0) break;
        done += static_cast<std::uint64_t>(r);
    }
    return done;
}

// Appends at the current position; true when every byte arrived.
bool Append(HMMIO h, const void* data, std::uint64_t n) {
    if (h->holding) {
        try {
            h->held.append(static_cast<const char*>(data), n);
        } catch (const std::bad_alloc&) {
            errno = ENOMEM;
            return false;
        }
        h->pos += n;
        return true;
    }
    // Without a thread of its own the file is synced here, on the writer's time: before
    // the write that finds it due, so that the sizes rewritten after the last one go with
    // what they describe.
    if (h->syncsInline && std::chrono::steady_clock::now() >= h->nextSync) {
        h->nextSync = std::chrono::steady_clock::now() + h->period;
        AfterSync(h, SyncData(h));
    }
    const std::uint64_t done = WriteFully(h, data, n, -1);
    h->pos += done;
    return done == n;
}

// Writes what is held, in one write; true when all of it reached the file.
bool Flush(HMMIO h) {
    if (!h->holding) return true;
    h->holding = false;
    const std::string held = std::move(h->held);
    h->held.clear();
    h->pos -= held.size();
    return Append(h, held.data(), held.size());
}

void PutLe32(unsigned char* p, DWORD v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Length written into a chunk so far, or false when it cannot be stated in 32 bits.
bool WrittenSize(HMMIO h, const MMCKINFO& ck, DWORD* size) {
    if (h->pos < ck.dwDataOffset || h->pos - ck.dwDataOffset > kMaxChunkSize) return false;
    *size = static_cast<DWORD>(h->pos - ck.dwDataOffset);
    return true;
}

bool WriteSizeField(HMMIO h, const MMCKINFO& ck, DWORD size) {
    unsigned char le[4];
    PutLe32(le, size);
    const std::uint64_t at = ck.dwDataOffset - 4;
    // What is held begins at heldAt; a field there is rewritten in memory.
    const std::uint64_t heldAt = h->pos - h->held.size();
    std::uint64_t inFile = 4;
    if (h->holding && at + 4 > heldAt) {
        inFile = at < heldAt ? heldAt - at : 0;
        for (std::uint64_t i = inFile; i < 4; ++i)
            h->held[at + i - heldAt] = static_cast<char>(le[i]);
    }
    return inFile == 0 || WriteFully(h, le, inFile, static_cast<off_t>(at)) == inFile;
}

}  // namespace

namespace {

// Makes the file, nameless, in the folder of path: O_TMPFILE, or where the file system has
// none, a hidden name there. What an open of the name itself would refuse is refused
// alike: a folder of that name, a file that may not be written. A name that exists but is
// no plain file (a device, a pipe) is written in place, as it is. Returns 0 or an errno.
int Create(HMMIO h, const char* path) {
    if (path[0] == '\0') return ENOENT;
    std::filesystem::path target(path);
    struct stat st = {};
    // Through a symbolic link, the file it points to is the one replaced.
    if (::lstat(path, &st) == 0 && S_ISLNK(st.st_mode)) {
        std::error_code ec;
        const std::filesystem::path real = std::filesystem::canonical(target, ec);
        if (!ec) target = real;
    }
    std::filesystem::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    h->name = target.filename().string();
    if (h->name.empty() || h->name == "." || h->name == "..") return EISDIR;
    h->folderFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (h->folderFd < 0) return errno;
    if (::fstatat(h->folderFd, h->name.c_str(), &st, 0) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (::faccessat(h->folderFd, h->name.c_str(), W_OK, AT_EACCESS) != 0) return errno;
        if (!S_ISREG(st.st_mode)) {
            h->fd = ::openat(h->folderFd, h->name.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (h->fd < 0) return errno;
            h->naming = HMMIO__::Naming::kNamed;
            return 0;
        }
    } else if (errno != ENOENT) {
        return errno;
    }
    // A directory without read permission cannot be opened for its sync; the file is
    // written all the same.
    h->dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (!g_noTmpfile.load()) {
        h->fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        // Named later through /proc, which must be there for it.
        if (h->fd >= 0 && ::access(ProcPath(h->fd).c_str(), F_OK) == 0) return 0;
        if (h->fd >= 0) {
            ::close(h->fd);
            h->fd = -1;
        } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string hidden = HiddenName();
        h->fd =
            ::openat(h->folderFd, hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (h->fd >= 0) {
            h->tempName = hidden;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

}  // namespace

HMMIO mmioOpenA(LPCSTR pszFileName, MMIOINFO* pmmioinfo, DWORD fdwOpen) {
    if (pszFileName == nullptr || pmmioinfo != nullptr || fdwOpen != (MMIO_CREATE | MMIO_WRITE))
        return nullptr;
    auto* h = new (std::nothrow) HMMIO__;
    if (h == nullptr) return nullptr;
    try {
        h->path = pszFileName;
        if (const int e = Create(h, pszFileName); e != 0) {
            CloseDescriptors(h);
            delete h;
            errno = e;
            return nullptr;
        }
    } catch (const std::bad_alloc&) {
        CloseDescriptors(h);
        delete h;
        errno = ENOMEM;
        return nullptr;
    }
    Trace(MmioCall::kCreate, true, h->fd, pszFileName);
    return h;
}

MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuCreate) {
    if (hmmio == nullptr || pmmcki == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuCreate != 0 && fuCreate != MMIO_CREATERIFF) return MMSYSERR_INVALFLAG;

    const bool riff = fuCreate == MMIO_CREATERIFF;
    if (riff) pmmcki->ckid = FOURCC_RIFF;
    unsigned char header[12];
    PutLe32(header, pmmcki->ckid);
    PutLe32(header + 4, pmmcki->cksize);
    PutLe32(header + 8, pmmcki->fccType);
    const std::uint64_t headerSize = riff ? 12 : 8;
    if (hmmio->pos + 8 > kMaxChunkSize) return MMIOERR_CANNOTWRITE;

    // The form type of a RIFF chunk counts as its data, so the data begins after the size.
    pmmcki->dwDataOffset = static_cast<DWORD>(hmmio->pos + 8);
    pmmcki->dwFlags = MMIO_DIRTY;
    return Append(hmmio, header, headerSize) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch) {
    if (hmmio == nullptr || cch < 0 || (pch == nullptr && cch > 0)) return -1;
    const std::uint64_t before = hmmio->pos;
    Append(hmmio, pch, static_cast<std::uint64_t>(cch));
    const auto written = static_cast<LONG>(hmmio->pos - before);
    return written == 0 && cch > 0 ? -1 : written;
}

MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuAscend) {
    if (hmmio == nullptr || pmmcki == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuAscend != 0) return MMSYSERR_INVALFLAG;
    if ((pmmcki->dwFlags & MMIO_DIRTY) == 0) return MMSYSERR_NOERROR;

    DWORD size = 0;
    if (!WrittenSize(hmmio, *pmmcki, &size)) return MMIOERR_CANNOTWRITE;
    if (size != pmmcki->cksize) {
        if (!WriteSizeField(hmmio, *pmmcki, size)) return MMIOERR_CANNOTWRITE;
        pmmcki->cksize = size;
    }
    if (size % 2 != 0) {
        const char pad = 0;
        if (!Append(hmmio, &pad, 1)) return MMIOERR_CANNOTWRITE;
    }
    pmmcki->dwFlags &= ~MMIO_DIRTY;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioCommitSize(HMMIO hmmio, const MMCKINFO* pmmcki) {
    if (hmmio == nullptr || pmmcki == nullptr) return MMSYSERR_INVALHANDLE;
    DWORD size = 0;
    if (!WrittenSize(hmmio, *pmmcki, &size)) return MMIOERR_CANNOTWRITE;
    return WriteSizeField(hmmio, *pmmcki, size) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioHoldWrites(HMMIO hmmio) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    hmmio->holding = true;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuFlush != 0) return MMSYSERR_INVALFLAG;
    return Flush(hmmio) ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioSyncInBackground(HMMIO hmmio, DWORD periodMs) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->worker.joinable() || hmmio->syncsInline || periodMs == 0 || hmmio->holding)
        return MMSYSERR_INVALPARAM;
    const std::chrono::milliseconds period(periodMs);
    if (StartWorker(hmmio, period)) return MMSYSERR_NOERROR;
    // No thread to be had: the same syncs, on the writer's thread.
    hmmio->syncsInline = true;
    hmmio->period = period;
    hmmio->nextSync = std::chrono::steady_clock::now() + period;
    AfterSync(hmmio, SyncData(hmmio));
    return MMSYSERR_NOERROR;
}

MMRESULT mmioPublish(HMMIO hmmio) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->holding) return MMSYSERR_INVALPARAM;
    {
        std::lock_guard lock(hmmio->mutex);
        if (hmmio->naming != HMMIO__::Naming::kWaiting) return MMSYSERR_NOERROR;
        hmmio->naming = HMMIO__::Naming::kAllowed;
    }
    if (hmmio->worker.joinable()) {
        hmmio->orderChanged.notify_all();
    } else if (hmmio->syncsInline) {
        KeepFirstError(hmmio->syncError, NameIfDue(hmmio));
    } else {
        AfterSync(hmmio, SyncData(hmmio));
    }
    return MMSYSERR_NOERROR;
}

BOOL mmioForgoName(HMMIO hmmio) {
    if (hmmio == nullptr) return FALSE;
    std::lock_guard lock(hmmio->mutex);
    if (hmmio->naming == HMMIO__::Naming::kNamed) return TRUE;
    hmmio->naming = HMMIO__::Naming::kForgone;
    return FALSE;
}

int mmioGetFileId(HMMIO hmmio, dev_t* pDev, ino_t* pIno) {
    struct stat st = {};
    if (hmmio == nullptr || hmmio->fd < 0 || ::fstat(hmmio->fd, &st) != 0) return -1;
    *pDev = st.st_dev;
    *pIno = st.st_ino;
    return 0;
}

int mmioBackgroundSyncError(HMMIO hmmio) {
    return hmmio == nullptr ? 0 : hmmio->syncError.load();
}

MMRESULT mmioComplete(HMMIO hmmio, std::function<void()> done) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->completed) return MMSYSERR_INVALPARAM;
    const bool flushed = Flush(hmmio);
    if (!flushed) KeepFirstError(hmmio->syncError, errno);
    if (hmmio->worker.joinable())
        return Tell(hmmio, HMMIO__::Order::kComplete, std::move(done)) ? MMSYSERR_NOERROR
                                                                       : MMSYSERR_INVALPARAM;
    Complete(hmmio);
    if (done) done();
    return MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuClose != 0) return MMSYSERR_INVALFLAG;
    int error = Flush(hmmio) ? 0 : errno;
    if (hmmio->worker.joinable()) {
        Tell(hmmio, HMMIO__::Order::kEnd, {});  // unless it is completing the file
        hmmio->worker.join();
    }
    MMRESULT result = error != 0 ? MMIOERR_CANNOTWRITE : MMSYSERR_NOERROR;
    if (hmmio->completed) {
        if (error == 0) {
            result = hmmio->completion;
            error = hmmio->completionErrno;
        }
    } else if (const int e = CloseDescriptors(hmmio); e != 0 && error == 0) {
        // A periodic sync that failed unreported still fails the file.
        result = MMIOERR_CANNOTCLOSE;
        error = e;
    }
    delete hmmio;
    errno = error;
    return result;
}

void SetMmioSyncForTesting(MmioSyncFunction sync) {
    g_sync.store(sync != nullptr ? sync : &SyncForReal);
}

void SetMmioNoTmpfileForTesting(bool noTmpfile) {
    g_noTmpfile.store(noTmpfile);
}

void SetMmioThreadFailureForTesting(MmioThreadFailure failure) {
    g_threadFailure.store(failure);
}

void SetMmioTraceForTesting(MmioTraceFunction trace) {
    g_trace.store(trace);
}
