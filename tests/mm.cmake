# Wave input and the RIFF writer.

tuvlan_test(mm_riff_test
  SOURCES mm/MmioTest.cpp
  LIBS tuvlan_riff tuvlan_testsupport)

tuvlan_test(mm_wavein_test
  SOURCES mm/WaveInTest.cpp
  LIBS tuvlan_wavein tuvlan_testsupport_gui)
