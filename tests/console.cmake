# SPDX-License-Identifier: GPL-3.0-or-later
# The recorder console: track naming, tick arithmetic, meter geometry, the dialog itself.
tuvlan_test(console_naming_test SOURCES console/NextTrackNameTest.cpp LIBS tuvlan_naming)
tuvlan_test(console_meter_test
  SOURCES console/MeterTickTest.cpp console/MeterGeometryTest.cpp
  LIBS tuvlan_console)
tuvlan_test(console_recorder_test
  SOURCES console/RecorderDlgTest.cpp console/RecorderFixture.h
  LIBS tuvlan_console tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
tuvlan_test(console_tick_test
  SOURCES console/RecorderTickTest.cpp console/RecorderFixture.h
  LIBS tuvlan_console tuvlan_testsupport tuvlan_testsupport_gui)
tuvlan_test(console_paint_test
  SOURCES console/RecorderPaintTest.cpp console/RecorderFixture.h
  LIBS tuvlan_console tuvlan_testsupport tuvlan_testsupport_gui)
tuvlan_test(console_access_test
  SOURCES console/RecorderAccessTest.cpp console/RecorderFixture.h
  LIBS tuvlan_console tuvlan_testsupport tuvlan_testsupport_gui Qt6::GuiPrivate)
tuvlan_test(console_slider_test
  SOURCES console/SliderLookTest.cpp console/RecorderFixture.h
  LIBS tuvlan_console tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
