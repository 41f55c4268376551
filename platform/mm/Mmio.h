// SPDX-License-Identifier: GPL-3.0-or-later
// Writing RIFF files: a file handle, chunks begun and ended, bytes written. The handle does
// no buffering of its own, so each write reaches the file before the call returns. Calls
// that fail leave errno telling why.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/mm/MMSystem.h"

// Opens a file for writing. Only MMIO_CREATE | MMIO_WRITE is offered: the file is created,
// or truncated to zero length when it exists. Returns null when it cannot be opened.
HMMIO mmioOpenA(LPCSTR pszFileName, MMIOINFO* pmmioinfo, DWORD fdwOpen);

// Writes a chunk header at the current position: the identifier and cksize, and for
// MMIO_CREATERIFF the identifier "RIFF" and the form type fccType. Sets dwDataOffset to
// where the chunk's data begins and marks the record dirty.
MMRESULT mmioCreateChunk(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuCreate);

// Returns the number of bytes written (fewer than cch when the file refused the rest), or
// -1 when nothing could be written.
LONG mmioWrite(HMMIO hmmio, const char* pch, LONG cch);

// Ends a chunk written since mmioCreateChunk: rewrites its size field when the length
// written differs from cksize (and updates cksize), then adds a zero pad byte after an
// odd length.
MMRESULT mmioAscend(HMMIO hmmio, MMCKINFO* pmmcki, UINT fuAscend);

// Writes into a chunk's header the length written into it so far, leaving the chunk open
// and the position and the record unchanged. Keeps a file that is still growing readable
// should it be cut short.
MMRESULT mmioCommitSize(HMMIO hmmio, const MMCKINFO* pmmcki);

// For completing a file: ends the background sync (waiting for a sync under way), then
// puts what was written, and the file's name in its directory, on stable storage
// (fdatasync, fsync). Fails when any of these failed, or a background sync did, with
// errno as the first failure left it. The system tells a writeback error to one sync
// call only, so it is never lost between the two threads.
MMRESULT mmioSyncData(HMMIO hmmio);

// From now on a thread of the handle's own puts the file's directory on stable storage
// once, and what was written every periodMs, so that the writer never waits on the disk
// for it. Ends with mmioSyncData or mmioClose.
MMRESULT mmioSyncInBackground(HMMIO hmmio, DWORD periodMs);

// 0, or the errno of a background sync that failed and has not been reported since.
int mmioBackgroundSyncError(HMMIO hmmio);

// For completing a file while the writer goes on with another one: a thread of the
// handle's own does what mmioSyncData and then closing the file do, so that the caller
// never waits on the disk, and calls done there when it has finished. Nothing more may be
// written to the handle; mmioClose releases it, waiting for that thread if it has not
// finished, and returns what the completion met, with errno. Fails, leaving the handle as
// it was, when no thread can be started.
MMRESULT mmioCloseInBackground(HMMIO hmmio, std::function<void()> done);

// Closes the file; the handle is released even when closing reports an error. A
// background sync that failed and was not reported since fails the close too.
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose);

// Tests only: what puts a file's data (production: fdatasync) or a directory (fsync) on
// stable storage, called from the syncing thread. Returns 0, or -1 with errno set. Null
// restores the production calls. Set it while no handle is open.
enum class MmioSyncTarget { kData, kDirectory };
using MmioSyncFunction = int (*)(int fd, MmioSyncTarget target);
void SetMmioSyncForTesting(MmioSyncFunction sync);

// Tests only: sees each call that reaches a file or its folder, on the thread making it, as
// it begins and once it has returned (a create and a close only then). Set it while no
// handle is open.
enum class MmioCall { kCreate, kWrite, kSyncData, kSyncDirectory, kClose };
struct MmioTraceEvent {
    MmioCall call;
    bool ended;
    int fd;                // the file's descriptor; for kSyncDirectory, of the file whose folder
    const char* path;      // kCreate: the file's name
    std::uint64_t offset;  // kWrite: where in the file
    const void* data;      // kWrite, ended: the bytes that reached the file
    std::uint64_t size;    // kWrite: asked for as it begins, written once ended
};
using MmioTraceFunction = void (*)(const MmioTraceEvent& event);
void SetMmioTraceForTesting(MmioTraceFunction trace);
