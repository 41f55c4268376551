# The application shell, with the real application object.
tuvlan_test(app_shell_test
  SOURCES app/RecorderAppTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
tuvlan_test(app_language_test
  SOURCES app/LanguageTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)

# The AppStream description as software centres read it, checked offline.
find_program(TUVLAN_APPSTREAMCLI appstreamcli REQUIRED)
add_test(NAME app_metainfo_valid
  COMMAND ${TUVLAN_APPSTREAMCLI} validate --no-net ${PROJECT_SOURCE_DIR}/app/linux/invalid.tuvlan.Tuvlan.metainfo.xml)

# The desktop's text size, through a platform theme that reports a larger font.
tuvlan_test(app_large_text_test
  SOURCES app/LargeTextTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::GuiPrivate)
