// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/mm/Mmio.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
    std::uint64_t pos = 0;  // [bytes], held writes included

    // Between mmioHoldWrites and mmioFlush: what was written, not yet in the file; it ends
    // at pos.
    bool holding = false;
    std::string held;

    // The file's own thread: it syncs the file every period until told otherwise.
    enum class Order { kSync, kEnd, kComplete };
    std::thread worker;
    std::mutex mutex;  // guards order and done, for the worker's wait
    std::condition_variable orderChanged;
    Order order = Order::kSync;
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

// Puts the file's name on stable storage, once: without it a power cut can lose the name
// of a file whose data was synced. Only after the data, so that the name is never there
// without a header. Returns 0 or an errno.
int SyncDirectoryOnce(HMMIO h) {
    if (h->dirFd < 0) return 0;
    int error = Sync(h, MmioSyncTarget::kDirectory) == 0 ? 0 : errno;
    if (error == EINVAL) error = 0;  // a file system whose directories take no sync
    ::close(h->dirFd);
    h->dirFd = -1;
    return error;
}

// What has been written, then the name; not the name when the data may not be there.
// Returns the first errno.
int SyncDataThenName(HMMIO h) {
    const int error = SyncData(h);
    return error != 0 ? error : SyncDirectoryOnce(h);
}

// 0, or the errno of a periodic sync that failed unreported, else of the close.
int CloseDescriptors(HMMIO h) {
    if (h->dirFd >= 0) ::close(h->dirFd);
    h->dirFd = -1;
    int error = h->syncError.exchange(0);
    if (CloseFile(h->fd) != 0 && error == 0) error = errno;
    h->fd = -1;
    return error;
}

// The final sync, of the data and then of the name, and the close: what completing a file
// is, on its own thread or, without one, on the caller's. The system tells a writeback
// error to one sync only, so a periodic sync's failure fails the completion too.
void Complete(HMMIO h) {
    int error = h->syncError.exchange(0);
    MMRESULT result = MMSYSERR_NOERROR;
    if (const int e = SyncDataThenName(h); error == 0) error = e;
    if (error != 0) result = MMIOERR_CANNOTWRITE;
    if (const int e = CloseDescriptors(h); e != 0 && error == 0) {
        result = MMIOERR_CANNOTCLOSE;
        error = e;
    }
    h->completed = true;
    h->completion = result;
    h->completionErrno = error;
}

void Work(HMMIO h, std::chrono::milliseconds period) {
    KeepFirstError(h->syncError, SyncDataThenName(h));
    std::unique_lock lock(h->mutex);
    while (!h->orderChanged.wait_for(lock, period,
                                     [h] { return h->order != HMMIO__::Order::kSync; })) {
        lock.unlock();
        KeepFirstError(h->syncError, SyncData(h));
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
    const std::uint64_t done = WriteFully(h, data, n, -1);
    h->pos += done;
    // Without a thread of its own the file is synced here, on the writer's time.
    if (h->syncsInline && std::chrono::steady_clock::now() >= h->nextSync) {
        KeepFirstError(h->syncError, SyncData(h));
        h->nextSync = std::chrono::steady_clock::now() + h->period;
    }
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

HMMIO mmioOpenA(LPCSTR pszFileName, MMIOINFO* pmmioinfo, DWORD fdwOpen) {
    if (pszFileName == nullptr || pmmioinfo != nullptr || fdwOpen != (MMIO_CREATE | MMIO_WRITE))
        return nullptr;
    auto* h = new (std::nothrow) HMMIO__;
    if (h == nullptr) return nullptr;
    h->fd = ::open(pszFileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (h->fd < 0) {
        const int openErrno = errno;
        delete h;
        errno = openErrno;
        return nullptr;
    }
    Trace(MmioCall::kCreate, true, h->fd, pszFileName);
    // A directory without read permission cannot be opened for its sync; the file is
    // written all the same.
    std::filesystem::path dir = std::filesystem::path(pszFileName).parent_path();
    if (dir.empty()) dir = ".";
    h->dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    KeepFirstError(hmmio->syncError, SyncDataThenName(hmmio));
    hmmio->nextSync = std::chrono::steady_clock::now() + period;
    return MMSYSERR_NOERROR;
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

void SetMmioThreadFailureForTesting(MmioThreadFailure failure) {
    g_threadFailure.store(failure);
}

void SetMmioTraceForTesting(MmioTraceFunction trace) {
    g_trace.store(trace);
}
