// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/AlsaFileInput.h"

#include <cstdlib>
#include <fstream>

// Redirects ALSA's default device by writing a config file and pointing ALSA_CONFIG_PATH at it
// until the object dies. Both ways of building one end in Install, which saves the earlier value
// for the destructor to put back. The variable is process-wide, so overlapping objects must be
// destroyed in reverse order.
AlsaFileInput::AlsaFileInput(const std::string& dir, const std::vector<BYTE>& samples) {
    const std::string raw = dir + "/input.raw";
    // The temporary stream closes when this statement ends, so the samples are flushed before the
    // config names them.
    std::ofstream(raw, std::ios::binary)
        .write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size()));
    Install(dir + "/asound-file.conf",
            "pcm.!default {\n"
            "  type file\n"
            "  slave.pcm \"tuvlan_null\"\n"
            "  file \"/dev/null\"\n"
            "  infile \"" +
                raw +
                "\"\n"
                "  format \"raw\"\n"
                "}\n"
                "pcm.tuvlan_null { type null }\n");
}

AlsaFileInput AlsaFileInput::Broken(const std::string& dir) {
    AlsaFileInput input;
    input.Install(dir + "/asound-broken.conf", "pcm.!default { type hw card 97 }\n");
    return input;
}

AlsaFileInput::AlsaFileInput(AlsaFileInput&& other) noexcept
    : previous_(std::move(other.previous_)),
      hadPrevious_(other.hadPrevious_),
      installed_(other.installed_) {
    // Otherwise the moved-from object's destructor would undo the setting its new owner still
    // relies on.
    other.installed_ = false;
}

AlsaFileInput::~AlsaFileInput() {
    if (!installed_) return;
    // A variable that was unset before is removed, not left empty.
    if (hadPrevious_)
        ::setenv("ALSA_CONFIG_PATH", previous_.c_str(), 1);
    else
        ::unsetenv("ALSA_CONFIG_PATH");
}

void AlsaFileInput::Install(const std::string& configPath, const std::string& text) {
    std::ofstream(configPath) << text;
    // Copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = std::getenv("ALSA_CONFIG_PATH")) {
        previous_ = old;
        hadPrevious_ = true;
    }
    ::setenv("ALSA_CONFIG_PATH", configPath.c_str(), 1);
    installed_ = true;
}
