# SPDX-License-Identifier: GPL-3.0-or-later
# Suites of the dialog framework layer. Each runs offscreen in its own QApplication; the
# behaviour suites use their own template (winsys/TestTemplate.cpp), and only the template
# suite looks at the recorder's.

add_library(tuvlan_winsys_testapp STATIC winsys/TestTemplate.cpp)
target_include_directories(tuvlan_winsys_testapp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tuvlan_winsys_testapp PUBLIC tuvlan_testsupport_gui tuvlan_winsys GTest::gtest)

tuvlan_test(winsys_string_test SOURCES winsys/StringTest.cpp LIBS tuvlan_cstring)
tuvlan_test(winsys_units_test SOURCES winsys/DialogUnitsTest.cpp LIBS tuvlan_winsys_testapp)
tuvlan_test(winsys_post_test SOURCES winsys/PostMessageTest.cpp LIBS tuvlan_winsys_testapp)
tuvlan_test(winsys_template_test SOURCES winsys/TemplateTest.cpp
  LIBS tuvlan_winsys_testapp tuvlan_res)
tuvlan_test(winsys_dialog_test SOURCES winsys/DialogTest.cpp
  LIBS tuvlan_winsys_testapp Qt6::Test)
tuvlan_test(winsys_window_test SOURCES winsys/PaintTest.cpp winsys/TimerTest.cpp
  LIBS tuvlan_winsys_testapp)
# Its own program: the desktop's cursor settings come from the environment of the process.
tuvlan_test(winsys_blink_test SOURCES winsys/BlinkTest.cpp LIBS tuvlan_winsys_testapp)
tuvlan_test(winsys_modal_test SOURCES winsys/ModalTest.cpp LIBS tuvlan_winsys_testapp)

# The framework's start, seen from outside: a program of nothing but an application object.
add_executable(winsys_app_probe winsys/AppProbe.cpp)
target_link_libraries(winsys_app_probe PRIVATE tuvlan_winsys_main)
tuvlan_test(winsys_app_test SOURCES winsys/AppTest.cpp LIBS tuvlan_winsys_testapp)
add_dependencies(winsys_app_test winsys_app_probe)


# What assistive technologies and the keyboard get of a dialog, on the recorder's template.
tuvlan_test(winsys_accessible_test SOURCES winsys/AccessibleTest.cpp
  LIBS tuvlan_winsys_testapp tuvlan_res Qt6::Test Qt6::GuiPrivate)
