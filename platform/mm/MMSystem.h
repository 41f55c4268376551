// SPDX-License-Identifier: GPL-3.0-or-later
// Types, result codes and flags of the wave-input and RIFF-file services. Only what the
// recorder uses is here; the numbers are the well-known ones, so that a result code seen in
// a debugger means what it means everywhere else.
#pragma once

#include <cstdint>

#include "platform/winsys/WinTypes.h"

using MMRESULT = UINT;
using FOURCC = DWORD;

// Result codes.
inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
inline constexpr MMRESULT MMSYSERR_ALLOCATED = 4;  // the device is busy elsewhere
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NODRIVER = 6;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT WAVERR_BADFORMAT = 32;
inline constexpr MMRESULT WAVERR_STILLPLAYING = 33;  // the header (or a header) is queued
inline constexpr MMRESULT WAVERR_UNPREPARED = 34;
inline constexpr MMRESULT MMIOERR_CANNOTCLOSE = 260;
inline constexpr MMRESULT MMIOERR_CANNOTWRITE = 264;

// Wave format.
inline constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;   // [frames/s]
    DWORD nAvgBytesPerSec;  // nBlockAlign * nSamplesPerSec
    WORD nBlockAlign;       // [bytes/frame]
    WORD wBitsPerSample;
    WORD cbSize;  // extra format bytes; 0 for PCM
};

// Wave input.
struct HWAVEIN__;
using HWAVEIN = HWAVEIN__*;

inline constexpr UINT WAVE_MAPPER = 0xFFFFFFFFu;  // the system's default input
inline constexpr DWORD CALLBACK_WINDOW = 0x00010000;
inline constexpr UINT MM_WIM_DATA = 0x3C0;  // wParam: HWAVEIN, lParam: the filled WAVEHDR*
// This layer's own, past the well-known ones: the input failed for good (lParam its negative
// errno), is back after a loss (the lost frames are in the counters), or was given up on
// (lParam the negative errno of the last try); frames flow again after a stall (what it
// cost is in the counters). wParam: HWAVEIN.
inline constexpr UINT MM_WIM_LOST = 0x3E0;
inline constexpr UINT MM_WIM_BACK = 0x3E1;
inline constexpr UINT MM_WIM_GONE = 0x3E2;
inline constexpr UINT MM_WIM_FLOWING = 0x3E3;

struct WAVEHDR {
    LPSTR lpData;
    DWORD dwBufferLength;   // [bytes]
    DWORD dwBytesRecorded;  // [bytes], whole frames
    DWORD_PTR dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
};

inline constexpr DWORD WHDR_DONE = 0x00000001;      // handed back to the program
inline constexpr DWORD WHDR_PREPARED = 0x00000002;  // may be queued
inline constexpr DWORD WHDR_INQUEUE = 0x00000010;   // held by the device

// RIFF files.
struct HMMIO__;
using HMMIO = HMMIO__*;
struct MMIOINFO;  // no I/O information is ever passed: always null

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;        // [bytes] as written in the chunk header
    FOURCC fccType;      // form type of a RIFF chunk
    DWORD dwDataOffset;  // [bytes] file offset of the chunk's data
    DWORD dwFlags;
};

inline constexpr DWORD MMIO_WRITE = 0x00000001;
inline constexpr DWORD MMIO_CREATE = 0x00001000;  // create, truncating an existing file
inline constexpr UINT MMIO_CREATERIFF = 0x0020;   // mmioCreateChunk: a RIFF chunk
inline constexpr DWORD MMIO_DIRTY = 0x10000000;   // chunk size may need rewriting

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3) {
    return static_cast<FOURCC>(static_cast<BYTE>(c0)) |
           static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8 |
           static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16 |
           static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24;
}

inline constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
