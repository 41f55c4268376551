// SPDX-License-Identifier: GPL-3.0-or-later
// Points ALSA's "default" capture PCM at a prepared raw file through ALSA's own
// configuration (ALSA_CONFIG_PATH), so that the real ALSA path runs without hardware:
// a "file" plugin whose infile supplies the samples over a "null" slave. The null slave
// is not paced, so a capture runs as fast as it is read. Once the file is exhausted the
// plugin repeats stale data, so tests rely only on the file's own bytes.
//
// Restores the previous ALSA_CONFIG_PATH when destroyed.
#pragma once

#include <string>
#include <vector>

#include "platform/mm/MMSystem.h"

class AlsaFileInput {
public:
    // Writes the raw samples and the configuration into dir.
    AlsaFileInput(const std::string& dir, const std::vector<BYTE>& samples);
    // A configuration whose "default" cannot be opened.
    static AlsaFileInput Broken(const std::string& dir);
    ~AlsaFileInput();
    AlsaFileInput(AlsaFileInput&& other) noexcept;
    AlsaFileInput(const AlsaFileInput&) = delete;
    AlsaFileInput& operator=(const AlsaFileInput&) = delete;

private:
    AlsaFileInput() = default;
    void Install(const std::string& configPath, const std::string& text);

    std::string previous_;
    bool hadPrevious_ = false;
    bool installed_ = false;
};
