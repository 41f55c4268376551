# Wave input and the RIFF writer.

# Helpers shared with capture.cmake (included after this file). Without Qt: ALSA
# configurations over prepared raw files, temporary directories, reading WAV files back.
add_library(tuvlan_testsupport STATIC
  support/AlsaFileInput.cpp
  support/WavFile.cpp
)
target_include_directories(tuvlan_testsupport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tuvlan_testsupport PUBLIC GTest::gtest)

# The offscreen QApplication that tests of windows need.
add_library(tuvlan_testsupport_gui STATIC support/GuiTestApp.cpp)
target_link_libraries(tuvlan_testsupport_gui PUBLIC tuvlan_testsupport tuvlan_winsys)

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
