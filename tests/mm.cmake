# SPDX-License-Identifier: GPL-3.0-or-later
# Wave input and the RIFF writer.

tuvlan_test(mm_riff_test
  SOURCES mm/MmioTest.cpp
  LIBS tuvlan_riff tuvlan_testsupport)

# The device and its rules, without windows.
tuvlan_test(mm_wavein_test
  SOURCES mm/WaveInTest.cpp
  LIBS tuvlan_wavein_device tuvlan_testsupport)

# waveInOpen's window callback.
tuvlan_test(mm_wavein_window_test
  SOURCES mm/WaveInOpenTest.cpp
  LIBS tuvlan_wavein tuvlan_testsupport_gui)

# ALSA's capture source against a plugin that fails as a sound server's plugin does.
add_library(asound_module_pcm_tuvlan_server MODULE mm/ServerPcmPlugin.cpp)
target_link_libraries(asound_module_pcm_tuvlan_server PRIVATE ALSA::ALSA)
# ALSA's headers name a plugin's version symbol only for a shared build.
target_compile_definitions(asound_module_pcm_tuvlan_server PRIVATE PIC)
tuvlan_test(mm_alsa_source_test
  SOURCES mm/AlsaCaptureSourceTest.cpp
  LIBS tuvlan_wavein_device tuvlan_testsupport)
target_compile_definitions(mm_alsa_source_test PRIVATE
  TUVLAN_SERVER_PCM_PLUGIN="$<TARGET_FILE:asound_module_pcm_tuvlan_server>")
add_dependencies(mm_alsa_source_test asound_module_pcm_tuvlan_server)
