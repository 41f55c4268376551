# Capture engine: level analysis and the wave recorder.
tuvlan_test(capture_analysis_test
  SOURCES capture/AnalyseBufferTest.cpp
  LIBS tuvlan_analysis)
