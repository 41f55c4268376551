// SPDX-License-Identifier: GPL-3.0-or-later
// What a power cut leaves of a recording, at any moment of it. Every call that reaches a
// track file or its folder is logged, in order, as it begins and as it ends; from the log
// every state the disk can be in after a cut is rebuilt, on this model:
// - a write is on the disk once a sync of its file that began after the write ended has
//   ended; any later write may or may not be, each 4096-byte page on its own, showing the
//   page as it was at some moment since;
// - a new name is on the disk once a sync of its folder that began after the name was put
//   in place has ended; until then the file may be gone altogether, and a file never named
//   is gone. On ext4 any commit of the journal makes it durable,
//   another file's sync or the journal's timer, so a second run of the model lets the name
//   be on the disk from the moment it is put in place.
// Every state of a file whose name is on the disk must open as a WAV, with our own reading
// and with Python's wave module, and the whole recording must lose no more than the audio
// written since the latest sync plus a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "capture/WaveRecord.h"
#include "platform/mm/Mmio.h"
#include "platform/mm/ScriptedCaptureSource.h"
#include "platform/mm/WaveInNotify.h"
#include "tests/support/GuiTestApp.h"
#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kHeader = 44;
constexpr std::size_t kBuffer = 4000;  // [bytes]: half a second at 8000 Hz, 8-bit mono
// The recording's rhythm: this many buffers, then a sync of every file; it stands for the
// sync period.
constexpr int kBuffersPerSync = 2;
constexpr DWORD kSyncMs = 40;  // the files' sync period here

// The log, filled by the writer's threads.
struct Call {
    MmioCall call;
    bool ended;
    int fd;
    std::string path;
    std::uint64_t offset;
    std::string bytes;
    bool onTestThread;  // made on the thread running the test, the GUI thread
};
std::mutex g_mutex;
std::vector<Call> g_log;
std::thread::id g_testThread;

void Log(const MmioTraceEvent& e) {
    Call c{e.call,
           e.ended,
           e.fd,
           e.path != nullptr ? e.path : "",
           e.offset,
           {},
           std::this_thread::get_id() == g_testThread};
    if (e.call == MmioCall::kWrite && e.ended)
        c.bytes.assign(static_cast<const char*>(e.data), e.size);
    const std::lock_guard lock(g_mutex);
    g_log.push_back(std::move(c));
}

std::vector<Call> LogSoFar() {
    const std::lock_guard lock(g_mutex);
    return g_log;
}

// One track file, as the log tells it: indices into the log.
struct Write {
    std::size_t begin, end;
    std::uint64_t offset;
    std::string bytes;
};
struct Span {
    std::size_t begin, end;
};
struct File {
    std::string path;
    std::size_t created;
    std::size_t named;  // where the name was put in place: its call began
    std::vector<Write> writes;
    std::vector<Span> syncs;
    std::vector<std::string> images;  // the file after the first k writes, for every k
};
struct Story {
    std::vector<File> files;
    std::vector<Span> folderSyncs;
};

constexpr std::size_t kNever = static_cast<std::size_t>(-1);

Story Tell(const std::vector<Call>& log) {
    Story story;
    std::map<int, std::size_t> open;  // descriptor -> file
    std::map<int, std::size_t> syncBegun, folderBegun;
    std::map<int, Write> writeBegun;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Call& c = log[i];
        if (c.call == MmioCall::kCreate) {
            open[c.fd] = story.files.size();
            story.files.push_back({c.path, i, kNever, {}, {}, {}});
            continue;
        }
        if (c.call == MmioCall::kName && open.count(c.fd) != 0) {
            std::size_t& named = story.files[open[c.fd]].named;
            if (!c.ended) named = i;
            continue;
        }
        if (c.call == MmioCall::kClose) {
            open.erase(c.fd);
            continue;
        }
        if (open.count(c.fd) == 0) continue;
        File& f = story.files[open[c.fd]];
        switch (c.call) {
            case MmioCall::kWrite:
                if (!c.ended) {
                    writeBegun[c.fd] = {i, kNever, c.offset, {}};
                } else {
                    Write w = writeBegun[c.fd];
                    w.end = i;
                    w.bytes = c.bytes;
                    f.writes.push_back(w);
                }
                break;
            case MmioCall::kSyncData:
                if (!c.ended) {
                    syncBegun[c.fd] = i;
                } else {
                    f.syncs.push_back({syncBegun[c.fd], i});
                }
                break;
            case MmioCall::kSyncDirectory:
                if (!c.ended) {
                    folderBegun[c.fd] = i;
                } else {
                    story.folderSyncs.push_back({folderBegun[c.fd], i});
                }
                break;
            default:
                break;
        }
    }
    for (File& f : story.files) {
        std::string image;
        f.images.push_back(image);
        for (const Write& w : f.writes) {
            if (image.size() < w.offset + w.bytes.size()) image.resize(w.offset + w.bytes.size());
            image.replace(w.offset, w.bytes.size(), w.bytes);
            f.images.push_back(image);
        }
    }
    return story;
}

// A state of one file after a cut: its length as at one moment, each page as at another.
std::string Compose(const File& f, std::size_t lengthAt, const std::vector<std::size_t>& pageAt) {
    std::string out(f.images[lengthAt].size(), '\0');
    for (std::size_t p = 0; p * kPage < out.size(); ++p) {
        const std::string& from = f.images[pageAt[std::min(p, pageAt.size() - 1)]];
        for (std::size_t i = p * kPage; i < std::min(out.size(), (p + 1) * kPage); ++i)
            out[i] = i < from.size() ? from[i] : '\0';
    }
    return out;
}

std::uint32_t Le32At(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}

// Our own reading of a state: the header of an 8000 Hz 8-bit mono track, whole, with
// sizes that a reader can take. Returns the sample bytes a reader gets, or an empty
// result and why not.
struct Reading {
    bool opens = false;
    std::string why;
    std::uint32_t claimed = 0;  // [bytes] the data size says
    std::string samples;        // what a reader gets: the claim, as far as the file holds it
};
Reading Read(const std::string& s) {
    Reading r;
    const std::string fmt("fmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0\x40\x1f\0\0\x01\0\x08\0", 24);
    if (s.size() < kHeader) {
        r.why = "shorter than its header: " + std::to_string(s.size()) + " bytes";
    } else if (s.compare(0, 4, "RIFF") != 0 || s.compare(8, 4, "WAVE") != 0 ||
               s.compare(12, 24, fmt) != 0 || s.compare(36, 4, "data") != 0) {
        r.why = "no RIFF WAVE header";
    } else if (Le32At(s, 4) < kHeader - 8 || Le32At(s, 4) < 36 + Le32At(s, 40)) {
        r.why = "a RIFF size of " + std::to_string(Le32At(s, 4)) + " for a data size of " +
                std::to_string(Le32At(s, 40));
    } else {
        r.opens = true;
        r.claimed = Le32At(s, 40);
        r.samples = s.substr(kHeader, std::min<std::size_t>(r.claimed, s.size() - kHeader));
    }
    return r;
}

std::size_t CommonPrefix(const std::string& a, const std::string& b) {
    const auto m = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin());
    return static_cast<std::size_t>(m.first - a.begin());
}

class PowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        GuiTestApp();
        ASSERT_TRUE(owner_.Create(nullptr, "owner", 0, CRect(0, 0, 0, 0), nullptr, 0));
        SetCaptureSourceFactory([source = source_] { return source; });
        {
            const std::lock_guard lock(g_mutex);
            g_log.clear();
        }
        g_testThread = std::this_thread::get_id();
        SetMmioTraceForTesting(&Log);
        record_ = std::make_unique<CWaveRecord>(&owner_, track_file::kMaxRiffSize, kSyncMs);
    }
    void TearDown() override {
        record_.reset();
        SetMmioTraceForTesting(nullptr);
        SetCaptureSourceFactory({});
    }

    void Deliver(const std::vector<BYTE>& bytes) {
        source_->Push(bytes);
        ASSERT_TRUE(source_->WaitUntilIdle(5000));
        PumpPosted();
    }
    // Buffers of sound, each unlike any other, then a sync of every file.
    void Play(int nBuffers) {
        for (int i = 0; i < nBuffers; ++i) {
            // Unpaced, each buffer comes a sync period after the one before: every write
            // finds a sync due.
            if (!paced_) std::this_thread::sleep_for(std::chrono::milliseconds(kSyncMs + 1));
            Deliver(Pattern(played_, kBuffer));
            played_ += kBuffer;
        }
        if (paced_) {
            ASSERT_TRUE(PumpUntil([] { return AllSynced(); }, 10000));
        }
    }
    // Every file written has had a sync since its latest write.
    static bool AllSynced() {
        const Story story = Tell(LogSoFar());
        return std::all_of(story.files.begin(), story.files.end(), [](const File& f) {
            return f.writes.empty() ||
                   std::any_of(f.syncs.begin(), f.syncs.end(),
                               [&f](const Span& s) { return s.begin > f.writes.back().end; });
        });
    }
    void RecordWithNextFileAndSplits();
    // anyCommit: a name put in place may be on the disk at any moment after.
    void CheckEveryCut(std::size_t worstLossAllowed, bool anyCommit = false);
    void Open(const std::string& name, int gate) {
        ASSERT_TRUE(record_->OpenFile(dir_.File(name).c_str(), 1, 8000, 8, gate));
    }

    TempDir dir_;
    CWnd owner_;
    std::shared_ptr<ScriptedCaptureSource> source_ = std::make_shared<ScriptedCaptureSource>();
    std::unique_ptr<CWaveRecord> record_;
    std::size_t played_ = 0;
    bool paced_ = true;  // each Play waits for the syncs
};

// A recording with a NEXT FILE, a split with the gate closed, and a last split that gets
// no sample before the STOP, so that file is removed.
void PowerCutTest::RecordWithNextFileAndSplits() {
    Open("Track001.wav", -1);
    ASSERT_TRUE(record_->Start());
    Play(kBuffersPerSync);
    Play(kBuffersPerSync);
    record_->CloseFile();  // NEXT FILE
    Open("Track002.wav", -1);
    Play(kBuffersPerSync);
    record_->CloseFile();  // a split, into a file gated for leading silence
    Open("Track003.wav", 10);
    Deliver(std::vector<BYTE>(kBuffer, 128));
    Play(kBuffersPerSync);
    record_->CloseFile();
    Open("Track004.wav", 10);
    Deliver(std::vector<BYTE>(kBuffer, 128));
    testing::internal::CaptureStderr();
    record_->Stop();
    testing::internal::GetCapturedStderr();
    ASSERT_FALSE(record_->HasWriteFailed());
}

// Every state a cut can leave after any call of the log: each opens, and at most
// worstLoss bytes of audio are lost; once the recording has ended, none.
void PowerCutTest::CheckEveryCut(std::size_t worstLossAllowed, bool anyCommit) {
    const std::vector<Call> log = LogSoFar();
    const Story story = Tell(log);
    ASSERT_EQ(story.files.size(), 4u);
    // What each file holds in the end; a removed file holds nothing.
    std::vector<std::string> complete;
    for (const File& f : story.files) {
        const std::vector<BYTE> bytes = ReadBytes(f.path);
        complete.push_back(
            bytes.size() < kHeader
                ? std::string()
                : std::string(bytes.begin() + kHeader, bytes.begin() + kHeader + Le32(bytes, 40)));
    }
    ASSERT_TRUE(complete[3].empty());
    std::string all;
    for (const std::string& c : complete) all += c;
    const std::vector<BYTE> played = Pattern(0, played_);
    ASSERT_EQ(all, std::string(played.begin(), played.end()));

    // Each file's first write is its whole header, telling of no sample yet.
    for (const File& f : story.files) {
        ASSERT_FALSE(f.writes.empty()) << f.path;
        const std::string& first = f.writes[0].bytes;
        EXPECT_EQ(first.size(), kHeader) << f.path;
        if (first.size() < kHeader) continue;
        EXPECT_EQ(Le32At(first, 4), 36u) << f.path;
        EXPECT_EQ(Le32At(first, 40), 0u) << f.path;
    }

    std::set<std::string> states;  // distinct states of files with a name on the disk
    std::vector<std::string> faults;
    std::size_t worstLoss = 0;
    std::size_t lostAtTheEnd = 0;
    // [bytes] a file loses at worst, by its writes begun and synced: its states depend on
    // nothing else.
    std::map<std::tuple<std::size_t, std::size_t, std::size_t>, std::size_t> fileLosses;
    for (std::size_t cut = 0; cut <= log.size(); ++cut) {
        std::size_t lost = 0;     // [bytes] of audio written and not read back
        std::size_t pending = 0;  // [bytes] of audio written and not synced
        std::size_t newest = 0;   // the largest write that may not be on the disk
        for (std::size_t n = 0; n < story.files.size(); ++n) {
            const File& f = story.files[n];
            if (f.created >= cut) continue;
            std::size_t begun = 0, synced = 0;  // writes that began, that are on the disk
            for (std::size_t k = 0; k < f.writes.size(); ++k) {
                if (f.writes[k].begin >= cut) break;
                begun = k + 1;
                for (const Span& s : f.syncs)
                    if (s.begin > f.writes[k].end && s.end < cut) synced = k + 1;
            }
            // A file never named went with its close.
            const std::size_t put = f.named;
            const auto folderSynced = [&](const Span& s) { return s.begin > put && s.end < cut; };
            const bool committed = anyCommit ? put < cut
                                             : std::any_of(story.folderSyncs.begin(),
                                                           story.folderSyncs.end(), folderSynced);
            const bool named = put != kNever && committed;
            const auto audio = [&](std::size_t k) {
                const std::size_t size = f.images[k].size();
                return std::min(complete[n].size(), size > kHeader ? size - kHeader : 0);
            };
            const std::size_t written = audio(begun);
            const std::size_t onDisk = named ? audio(synced) : 0;
            pending += written - onDisk;
            for (std::size_t k = synced; k < begun; ++k)
                newest = std::max<std::size_t>(newest, f.writes[k].bytes.size());
            if (!named) {
                lost += written;
                continue;
            }
            if (const auto known = fileLosses.find({n, begun, synced}); known != fileLosses.end()) {
                lost += known->second;
                continue;
            }

            // The states: the file as at any one moment since its latest sync; its first
            // page newer or older than the rest; any one page newer than the rest.
            const std::size_t pages = f.images[begun].size() / kPage + 1;
            std::vector<std::pair<std::size_t, std::vector<std::size_t>>> shapes;
            for (std::size_t t = synced; t <= begun; ++t) {
                shapes.push_back({t, {t}});
                shapes.push_back({synced, {t, synced}});
            }
            shapes.push_back({begun, {begun, synced}});
            shapes.push_back({begun, {synced, begun}});
            for (std::size_t p = 1; p < pages; ++p) {
                std::vector<std::size_t> at(pages + 1, synced);
                at[p] = begun;
                shapes.push_back({begun, at});
            }
            std::size_t fileLost = 0;
            for (const auto& [lengthAt, pageAt] : shapes) {
                const std::string state = Compose(f, lengthAt, pageAt);
                states.insert(state);
                const Reading r = Read(state);
                if (!r.opens) {
                    faults.push_back(f.path + " after " + std::to_string(cut) + " calls: " + r.why);
                    fileLost = std::max(fileLost, written);
                    continue;
                }
                if (r.claimed > written)
                    faults.push_back(f.path + " after " + std::to_string(cut) + " calls claims " +
                                     std::to_string(r.claimed) + " bytes of " +
                                     std::to_string(written) + " written");
                fileLost = std::max(fileLost, written - CommonPrefix(r.samples, complete[n]));
            }
            fileLosses[{n, begun, synced}] = fileLost;
            lost += fileLost;
        }
        worstLoss = std::max(worstLoss, lost);
        lostAtTheEnd = lost;
        if (lost > pending + newest)
            faults.push_back("after " + std::to_string(cut) + " calls " + std::to_string(lost) +
                             " bytes are lost, of " + std::to_string(pending) + " not synced");
    }
    EXPECT_LE(worstLoss, worstLossAllowed);
    // And once STOP has returned, nothing.
    EXPECT_EQ(lostAtTheEnd, 0u);
    std::printf("%zu cuts, %zu distinct states; at worst %zu bytes lost\n", log.size() + 1,
                states.size(), worstLoss);
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 20); ++i)
        ADD_FAILURE() << faults[i];
    EXPECT_EQ(faults.size(), 0u);

    // The same states through Python's wave module, in one run.
    const std::filesystem::path states_dir = dir_.path() / "states";
    std::filesystem::remove_all(states_dir);
    std::filesystem::create_directory(states_dir);
    std::size_t i = 0;
    for (const std::string& state : states) {
        std::FILE* out = std::fopen((states_dir / (std::to_string(i++) + ".wav")).c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(state.data(), 1, state.size(), out);
        std::fclose(out);
    }
    const std::string script = dir_.File("open_all.py");
    std::FILE* py = std::fopen(script.c_str(), "w");
    ASSERT_NE(py, nullptr);
    std::fputs(
        "import os, sys, wave\n"
        "bad = 0\n"
        "for name in sorted(os.listdir(sys.argv[1])):\n"
        "    try:\n"
        "        with wave.open(os.path.join(sys.argv[1], name)) as w:\n"
        "            w.readframes(w.getnframes())\n"
        "    except Exception as e:\n"
        "        bad += 1\n"
        "        print(name, e)\n"
        "print(len(os.listdir(sys.argv[1])), 'opened' if bad == 0 else 'not all opened')\n",
        py);
    std::fclose(py);
    std::string output;
    if (std::FILE* p = ::popen(("python3 " + script + " " + states_dir.string()).c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof line, p) != nullptr) output += line;
        EXPECT_EQ(::pclose(p), 0);
    }
    EXPECT_EQ(output, std::to_string(states.size()) + " opened\n");
}

TEST_F(PowerCutTest, EveryStateACutLeavesOpensAndLosesAtMostTheAudioSinceTheLatestSync) {
    RecordWithNextFileAndSplits();
    // Written and synced in the recording's rhythm, the loss stays within it.
    CheckEveryCut((kBuffersPerSync + 1) * kBuffer);
    // And the GUI thread never waited on the disk for it.
    for (const Call& c : LogSoFar())
        EXPECT_FALSE(c.onTestThread &&
                     (c.call == MmioCall::kSyncData || c.call == MmioCall::kSyncDirectory));
}

// Whatever commits the folder's new entry, another file's sync at a split or the journal's
// timer at any moment, the name is never on the disk without the header, and nothing more
// is lost.
TEST_F(PowerCutTest, ANameCommittedAtAnyMomentStandsForAWholeHeader) {
    for (const bool tmpfile : {true, false}) {
        SCOPED_TRACE(tmpfile ? "O_TMPFILE" : "a hidden name, renamed");
        {
            const std::lock_guard lock(g_mutex);
            g_log.clear();
        }
        played_ = 0;
        SetMmioNoTmpfileForTesting(!tmpfile);
        RecordWithNextFileAndSplits();
        SetMmioNoTmpfileForTesting(false);
        CheckEveryCut((kBuffersPerSync + 1) * kBuffer, true);
        record_ = std::make_unique<CWaveRecord>(&owner_, track_file::kMaxRiffSize, kSyncMs);
    }
}

// With no thread to be had for a file, the system refusing one or short of memory for it,
// the file is synced on the writer's thread instead: recorded, completed and cut alike.
TEST_F(PowerCutTest, WithoutAThreadTheWritersOwnSyncsTheFiles) {
    for (const MmioThreadFailure failure :
         {MmioThreadFailure::kSystemError, MmioThreadFailure::kBadAlloc}) {
        SCOPED_TRACE(failure == MmioThreadFailure::kSystemError ? "system_error" : "bad_alloc");
        {
            const std::lock_guard lock(g_mutex);
            g_log.clear();
        }
        played_ = 0;
        paced_ = false;  // the writer syncs as it writes, each time the period is due
        SetMmioThreadFailureForTesting(failure);
        RecordWithNextFileAndSplits();
        SetMmioThreadFailureForTesting(MmioThreadFailure::kNone);
        CheckEveryCut(played_);
        const std::vector<Call> log = LogSoFar();
        EXPECT_TRUE(
            std::all_of(log.begin(), log.end(), [](const Call& c) { return c.onTestThread; }));
        record_ = std::make_unique<CWaveRecord>(&owner_, track_file::kMaxRiffSize, kSyncMs);
    }
}

}  // namespace
