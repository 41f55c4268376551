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
#include <system_error>
#include <thread>

// The handle: a descriptor and the position that the writes have really reached, counted
// from what write() returned rather than asked of the file, so that a short write leaves
// the chunk arithmetic describing the bytes on disk. The descriptors do not change while
// the syncer runs, and it is joined before they close, so it needs no lock to use them;
// dirFd is the syncer's alone while it runs.
struct HMMIO__ {
    int fd = -1;
    int dirFd = -1;         // the file's folder until synced once; -1 when it cannot be opened
    std::uint64_t pos = 0;  // [bytes]

    std::thread syncer;
    std::mutex mutex;  // guards closing, for the syncer's wait
    std::condition_variable closingChanged;
    bool closing = false;
    std::atomic<int> syncError{0};  // errno of a failed background sync, until reported

    // mmioCloseInBackground's thread, and what it met: the handle is its alone until
    // mmioClose joins it.
    std::thread completer;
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

// Puts the file's name on stable storage, once: without it a power cut can lose the name
// of a file whose data was synced. Returns 0 or an errno.
int SyncDirectoryOnce(HMMIO h) {
    if (h->dirFd < 0) return 0;
    int error = Sync(h, MmioSyncTarget::kDirectory) == 0 ? 0 : errno;
    if (error == EINVAL) error = 0;  // a file system whose directories take no sync
    ::close(h->dirFd);
    h->dirFd = -1;
    return error;
}

// Ends the background sync, waiting for a sync under way: whichever call a writeback
// error goes to, its result is then in syncError.
void StopBackgroundSync(HMMIO h) {
    if (!h->syncer.joinable()) return;
    {
        std::lock_guard lock(h->mutex);
        h->closing = true;
    }
    h->closingChanged.notify_all();
    h->syncer.join();
}

// Ends the background sync and closes the descriptors; 0, or the errno of a background
// sync that failed unreported, else of the close.
int CloseDescriptors(HMMIO h) {
    StopBackgroundSync(h);
    if (h->dirFd >= 0) ::close(h->dirFd);
    h->dirFd = -1;
    int error = h->syncError.load();
    if (CloseFile(h->fd) != 0 && error == 0) error = errno;
    h->fd = -1;
    return error;
}

void KeepFirstError(std::atomic<int>& error, int e) {
    int expected = 0;
    if (e != 0) error.compare_exchange_strong(expected, e);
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
    const std::uint64_t done = WriteFully(h, data, n, -1);
    h->pos += done;
    return done == n;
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
    const off_t at = static_cast<off_t>(ck.dwDataOffset) - 4;
    return WriteFully(h, le, sizeof le, at) == sizeof le;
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

MMRESULT mmioSyncData(HMMIO hmmio) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    StopBackgroundSync(hmmio);
    int error = hmmio->syncError.exchange(0);
    if (const int e = SyncDirectoryOnce(hmmio); error == 0) error = e;
    if (Sync(hmmio, MmioSyncTarget::kData) != 0 && error == 0) error = errno;
    if (error == 0) return MMSYSERR_NOERROR;
    errno = error;
    return MMIOERR_CANNOTWRITE;
}

MMRESULT mmioSyncInBackground(HMMIO hmmio, DWORD periodMs) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->syncer.joinable() || periodMs == 0) return MMSYSERR_INVALPARAM;
    try {
        hmmio->syncer = std::thread([hmmio, period = std::chrono::milliseconds(periodMs)] {
            KeepFirstError(hmmio->syncError, SyncDirectoryOnce(hmmio));
            std::unique_lock lock(hmmio->mutex);
            while (
                !hmmio->closingChanged.wait_for(lock, period, [hmmio] { return hmmio->closing; })) {
                lock.unlock();
                if (Sync(hmmio, MmioSyncTarget::kData) != 0)
                    KeepFirstError(hmmio->syncError, errno);
                lock.lock();
            }
        });
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

int mmioBackgroundSyncError(HMMIO hmmio) {
    return hmmio == nullptr ? 0 : hmmio->syncError.load();
}

MMRESULT mmioCloseInBackground(HMMIO hmmio, std::function<void()> done) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->completer.joinable()) return MMSYSERR_INVALPARAM;
    try {
        hmmio->completer = std::thread([hmmio, done = std::move(done)] {
            MMRESULT result = mmioSyncData(hmmio);
            int error = result == MMSYSERR_NOERROR ? 0 : errno;
            if (const int e = CloseDescriptors(hmmio); e != 0 && error == 0) {
                result = MMIOERR_CANNOTCLOSE;
                error = e;
            }
            hmmio->completion = result;
            hmmio->completionErrno = error;
            if (done) done();
        });
    } catch (const std::system_error&) {
        return MMSYSERR_NOMEM;
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuClose != 0) return MMSYSERR_INVALFLAG;
    MMRESULT result = MMSYSERR_NOERROR;
    int error = 0;
    if (hmmio->completer.joinable()) {
        hmmio->completer.join();
        result = hmmio->completion;
        error = hmmio->completionErrno;
    } else {
        // A background sync that failed unreported still fails the file.
        error = CloseDescriptors(hmmio);
        if (error != 0) result = MMIOERR_CANNOTCLOSE;
    }
    delete hmmio;
    errno = error;
    return result;
}

void SetMmioSyncForTesting(MmioSyncFunction sync) {
    g_sync.store(sync != nullptr ? sync : &SyncForReal);
}

void SetMmioTraceForTesting(MmioTraceFunction trace) {
    g_trace.store(trace);
}
