// SPDX-License-Identifier: GPL-3.0-or-later
// A recording killed with SIGKILL while it writes leaves a valid WAV of what it had
// written: the sizes on disk describe whole buffers, and the samples are the ones sent.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/TempDir.h"
#include "tests/support/WavFile.h"

extern char** environ;

namespace {

// Starts the recording child and returns once it says four buffers are written.
pid_t StartChild(const std::string& path) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string program = KILL_CHILD;
    char* argv[] = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char said[6] = {};
    const bool ready = r == 0 && ::read(out[0], said, 5) == 5 && std::string(said) == "ready";
    ::close(out[0]);
    if (r == 0 && !ready) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return r == 0 ? pid : -1;
}

TEST(KilledRecording, LeavesAValidWavOfWhatWasWritten) {
    constexpr std::uint32_t kBuffer = 11025;
    for (int delayMs : {0, 3, 11}) {
        SCOPED_TRACE(testing::Message() << "killed " << delayMs << " ms after the fourth buffer");
        TempDir dir;
        const std::string path = dir.File("Track001.wav");
        const pid_t pid = StartChild(path);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child ended first";

        const std::vector<BYTE> file = ReadBytes(path);
        const std::uint32_t riff = Le32(file, 4), data = Le32(file, 40);
        // The last buffer may have reached the file without its sizes: then they still
        // describe the buffers before it.
        ASSERT_GE(data, 4 * kBuffer);
        EXPECT_EQ(data % kBuffer, 0u);
        EXPECT_LE(44 + data, file.size());
        EXPECT_GE(riff, 36 + data);
        EXPECT_LE(riff, file.size() - 8);
        EXPECT_TRUE(std::vector<BYTE>(file.begin() + 44, file.begin() + 44 + data) ==
                    Pattern(0, data));

        const WavInfo expected{22050, 1, 8, static_cast<long>(data), ""};
        EXPECT_EQ(PythonWavInfo(path), expected) << PythonWavInfo(path).error;
        EXPECT_EQ(SoxiWavInfo(path), expected) << SoxiWavInfo(path).error;
    }
}

}  // namespace
