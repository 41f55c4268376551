# The application shell, with the real application object.
tuvlan_test(app_shell_test
  SOURCES app/RecorderAppTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
tuvlan_test(app_language_test
  SOURCES app/LanguageTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
