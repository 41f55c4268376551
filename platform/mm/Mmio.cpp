#include "platform/mm/Mmio.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

// The handle: a descriptor and the position that the writes have really reached, counted
// from what write() returned rather than asked of the file, so that a short write leaves
// the chunk arithmetic describing the bytes on disk. The descriptor does not change from
// open to close, and the syncer is joined before it closes, so the syncer needs no lock
// to use it.
struct HMMIO__ {
    int fd = -1;
    std::uint64_t pos = 0;  // [bytes]

    std::thread syncer;
    std::mutex mutex;  // guards closing, for the syncer's wait
    std::condition_variable closingChanged;
    bool closing = false;
    std::atomic<int> syncError{0};  // errno of a failed background sync, until reported
};

namespace {

constexpr std::uint64_t kMaxChunkSize = 0xFFFFFFFFu;

// Writes all of n bytes at offset (or at the descriptor's position when offset < 0);
// returns how many reached the file.
std::uint64_t WriteFully(int fd, const void* data, std::uint64_t n, off_t offset) {
    const char* p = static_cast<const char*>(data);
    std::uint64_t done = 0;
    while (done < n) {
        const ssize_t r = offset < 0
                              ? ::write(fd, p + done, n - done)
                              : ::pwrite(fd, p + done, n - done, offset + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) errno = ENOSPC;  // a file that takes nothing more is full
        if (r <= 0) break;
        done += static_cast<std::uint64_t>(r);
    }
    return done;
}

// Appends at the current position; true when every byte arrived.
bool Append(HMMIO h, const void* data, std::uint64_t n) {
    const std::uint64_t done = WriteFully(h->fd, data, n, -1);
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
    return WriteFully(h->fd, le, sizeof le, at) == sizeof le;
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
    if (const int e = hmmio->syncError.exchange(0); e != 0) {
        errno = e;
        return MMIOERR_CANNOTWRITE;
    }
    return ::fdatasync(hmmio->fd) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

MMRESULT mmioSyncInBackground(HMMIO hmmio, DWORD periodMs) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (hmmio->syncer.joinable() || periodMs == 0) return MMSYSERR_INVALPARAM;
    try {
        hmmio->syncer = std::thread([hmmio, period = std::chrono::milliseconds(periodMs)] {
            std::unique_lock lock(hmmio->mutex);
            while (
                !hmmio->closingChanged.wait_for(lock, period, [hmmio] { return hmmio->closing; })) {
                lock.unlock();
                if (::fdatasync(hmmio->fd) != 0) {
                    int expected = 0;
                    hmmio->syncError.compare_exchange_strong(expected, errno);
                }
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

MMRESULT mmioClose(HMMIO hmmio, UINT fuClose) {
    if (hmmio == nullptr) return MMSYSERR_INVALHANDLE;
    if (fuClose != 0) return MMSYSERR_INVALFLAG;
    if (hmmio->syncer.joinable()) {
        {
            std::lock_guard lock(hmmio->mutex);
            hmmio->closing = true;
        }
        hmmio->closingChanged.notify_all();
        hmmio->syncer.join();
    }
    const int r = ::close(hmmio->fd);
    const int closeErrno = errno;
    delete hmmio;
    errno = closeErrno;
    return r == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}
