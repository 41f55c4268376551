# Capture engine: level analysis and the wave recorder.
tuvlan_test(capture_analysis_test
  SOURCES capture/AnalyseBufferTest.cpp
  LIBS tuvlan_analysis)

tuvlan_test(capture_waverecord_test
  SOURCES capture/WaveRecordTest.cpp
  LIBS tuvlan_capture tuvlan_capture_testsupport)
