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
