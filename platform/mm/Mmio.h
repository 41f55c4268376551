// SPDX-License-Identifier: GPL-3.0-or-later
// Writing RIFF files: a file handle, chunks begun and ended, bytes written. The handle does
// no buffering of its own unless asked to hold writes (mmioHoldWrites), so each write
// reaches the file before the call returns. Calls that fail leave errno telling why.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>

#include "platform/mm/MMSystem.h"

// Opens a new file for writing. Only MMIO_CREATE | MMIO_WRITE is offered. The file is made
// without a name in the named file's folder (O_TMPFILE, or where the file system has none,
// a hidden name ".tuvlan-XXXXXX" there), and takes its name only once what was written
// before is on stable storage and the name is allowed (mmioPublish, mmioComplete): so the
// name never stands for a file without its header, and an existing file of that name is
// replaced, in one step, only then. A handle closed before that leaves nothing behind.
// Refused, as an open of the name would refuse it, are a folder's name and a file that may
// not be written; a name that is no plain file (a device, a pipe) is written in place at
// once. Returns null when the file cannot be made.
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

// From now on what is written to the handle, chunk headers and rewritten sizes included,
// is held in memory until mmioFlush, which puts it in the file in one write: so that a
// header reaches the file whole, as it is meant to be read.
MMRESULT mmioHoldWrites(HMMIO hmmio);
// Writes what mmioHoldWrites held, in one write, and goes back to writing at once. Fails,
// with errno, when not all of it reached the file; the position is where the write ended.
MMRESULT mmioFlush(HMMIO hmmio, UINT fuFlush);

// From now on the handle has a thread of its own, which at once puts what was written on
// stable storage (fdatasync), and then what was written every periodMs counted from each
// sync's start, so that the writer never waits on the disk for it. Once a sync has
// succeeded and the name is allowed, the same thread gives the file its name and puts
// that on stable storage (fsync of the folder). It completes the file when told to
// (mmioComplete). When no thread can be had, the writer's own does the same: the first
// sync now, the name when allowed, and the periodic sync before the write that finds it due.
MMRESULT mmioSyncInBackground(HMMIO hmmio, DWORD periodMs);

// Allows the file its name: on the handle's thread once its first sync has succeeded, or
// here and now when it has none (a sync first, when none was done). A name that cannot be
// put is a failure as a sync's is (mmioBackgroundSyncError, the completion).
MMRESULT mmioPublish(HMMIO hmmio);

// From now on the file never takes its name. TRUE when it has taken it already: removing
// it is then the caller's affair.
BOOL mmioForgoName(HMMIO hmmio);

// The file's device and inode, as the name it takes will show them; -1 when unknown.
int mmioGetFileId(HMMIO hmmio, dev_t* pDev, ino_t* pIno);

// 0, or the errno of a periodic sync that failed and has not been reported since.
int mmioBackgroundSyncError(HMMIO hmmio);

// Completes the file: a final sync of what was written and, if not yet done, the name
// given and put on stable storage (unless forgone), then the close. The handle's own
// thread does it, waiting first for a sync under way, and calls done there when it has
// finished; so the caller never waits on the disk. Without such a thread it is done here,
// done included. Nothing more may be written to the handle; mmioClose releases it, waiting
// for the completion if it has not finished, and returns what it met, with errno. A
// periodic sync that failed unreported fails it too: the system tells a writeback error to
// one sync only.
MMRESULT mmioComplete(HMMIO hmmio, std::function<void()> done);

// Closes the file, with no sync of its own (after mmioComplete: waits for it and returns
// what it met); the handle is released even when closing reports an error. A periodic
// sync that failed and was not reported since fails the close too. A file that has not
// taken its name by then never does, and is gone.
MMRESULT mmioClose(HMMIO hmmio, UINT fuClose);

// Tests only: what puts a file's data (production: fdatasync) or a directory (fsync) on
// stable storage, called from the syncing thread. Returns 0, or -1 with errno set. Null
// restores the production calls. Set it while no handle is open.
enum class MmioSyncTarget { kData, kDirectory };
using MmioSyncFunction = int (*)(int fd, MmioSyncTarget target);
void SetMmioSyncForTesting(MmioSyncFunction sync);

// Tests only: files are made as where the file system offers no O_TMPFILE. Set it while no
// handle is open.
void SetMmioNoTmpfileForTesting(bool noTmpfile);

// Tests only: makes starting a handle's thread fail as the system can make it fail. Set it
// while no handle is open.
enum class MmioThreadFailure { kNone, kSystemError, kBadAlloc };
void SetMmioThreadFailureForTesting(MmioThreadFailure failure);

// Tests only: sees each call that reaches a file or its folder, on the thread making it, as
// it begins and once it has returned (a create and a close only then). Set it while no
// handle is open. kCreate is the nameless file's; kName the name put in place.
enum class MmioCall { kCreate, kWrite, kSyncData, kSyncDirectory, kName, kClose };
struct MmioTraceEvent {
    MmioCall call;
    bool ended;
    int fd;                // the file's descriptor; for kSyncDirectory, of the file whose folder
    const char* path;      // kCreate, kName: the file's name, as given
    std::uint64_t offset;  // kWrite: where in the file
    const void* data;      // kWrite, ended: the bytes that reached the file
    std::uint64_t size;    // kWrite: asked for as it begins, written once ended
};
using MmioTraceFunction = void (*)(const MmioTraceEvent& event);
void SetMmioTraceForTesting(MmioTraceFunction trace);
