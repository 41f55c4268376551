// SPDX-License-Identifier: GPL-3.0-or-later
// A track file takes its name on its own thread once its header is on stable storage,
// which a busy disk can take a while to say: a test that reads a file while the recording
// goes on waits for the name first.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

// True once path names something; false if it still names nothing after timeoutMs.
inline bool WaitForName(const std::string& path, int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::error_code ec;
    while (!std::filesystem::exists(path, ec)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
