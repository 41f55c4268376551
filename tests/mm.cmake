# Wave input and the RIFF writer.

# Helpers shared with capture.cmake (included after this file): the offscreen
# QApplication, ALSA configurations over prepared raw files, temporary directories,
# reading WAV files back.
add_library(tuvlan_capture_testsupport STATIC
  support/AlsaFileInput.cpp
  support/GuiTestApp.cpp
  support/WavFile.cpp
)
target_include_directories(tuvlan_capture_testsupport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tuvlan_capture_testsupport PUBLIC tuvlan_winsys GTest::gtest)

tuvlan_test(mm_wavein_test
  SOURCES mm/WaveInTest.cpp
  LIBS tuvlan_wavein tuvlan_capture_testsupport)
