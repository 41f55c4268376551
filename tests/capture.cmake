# SPDX-License-Identifier: GPL-3.0-or-later
# Capture engine: level analysis and the wave recorder.
tuvlan_test(capture_analysis_test
  SOURCES capture/AnalyseBufferTest.cpp
  LIBS tuvlan_analysis)

tuvlan_test(capture_waverecord_test
  SOURCES capture/WaveRecordTest.cpp
  LIBS tuvlan_capture tuvlan_testsupport_gui)

tuvlan_test(capture_waverecord_alsa_test
  SOURCES capture/WaveRecordAlsaTest.cpp
  LIBS tuvlan_capture tuvlan_testsupport_gui)

# The recorder's rules, pure: when a track file is full, when the gate opens, how the
# device's counts become lost time.
tuvlan_test(capture_limit_test
  SOURCES capture/TrackFileLimitTest.cpp
  LIBS)
tuvlan_test(capture_gate_test
  SOURCES capture/LeadingSilenceGateTest.cpp
  LIBS)
tuvlan_test(capture_lost_test
  SOURCES capture/LostAudioTest.cpp
  LIBS)

# A recording killed while it writes: the child records, the test kills it and reads
# what it left.
add_executable(capture_kill_child capture/KillChild.cpp)
target_link_libraries(capture_kill_child PRIVATE tuvlan_capture tuvlan_testsupport)
target_include_directories(capture_kill_child PRIVATE ${PROJECT_SOURCE_DIR})
tuvlan_test(capture_kill_test
  SOURCES capture/KillTest.cpp
  LIBS tuvlan_testsupport)
target_compile_definitions(capture_kill_test PRIVATE KILL_CHILD="$<TARGET_FILE:capture_kill_child>")
add_dependencies(capture_kill_test capture_kill_child)

# One real-time recording through a private PulseAudio server, which the wrapper starts
# and stops; not for discovery, since it needs that server.
add_executable(capture_pulse_test capture/PulseRealTimeTest.cpp)
target_link_libraries(capture_pulse_test PRIVATE
  tuvlan_capture tuvlan_testsupport_gui GTest::gtest GTest::gtest_main)
target_include_directories(capture_pulse_test PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME capture_pulse_realtime
  COMMAND ${PROJECT_SOURCE_DIR}/tests/support/with-pulse.sh $<TARGET_FILE:capture_pulse_test>)
# Real time: two of the parallel jobs, as the whole-program runs take.
set_tests_properties(capture_pulse_realtime PROPERTIES PROCESSORS 2
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

# Every state a power cut can leave at any moment of a recording, rebuilt from the calls
# that reached the files.
tuvlan_test(capture_powercut_test
  SOURCES capture/PowerCutTest.cpp
  LIBS tuvlan_capture tuvlan_testsupport_gui)
