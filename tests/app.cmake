# SPDX-License-Identifier: GPL-3.0-or-later
# The application shell, with the real application object.
tuvlan_test(app_shell_test
  SOURCES app/RecorderAppTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)
tuvlan_test(app_language_test
  SOURCES app/LanguageTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::Test)

# The AppStream description as software centres read it, checked offline.
# There is no project homepage yet: AppStream 1.0 (Debian 13) warns of that, and that one
# finding is lowered to a note; 0.16 (Debian 12) neither warns nor knows it.
find_program(TUVLAN_APPSTREAMCLI appstreamcli REQUIRED)
execute_process(COMMAND ${TUVLAN_APPSTREAMCLI} validate --no-net
  --override=url-homepage-missing=info ${PROJECT_SOURCE_DIR}/app/linux/invalid.tuvlan.Tuvlan.metainfo.xml
  OUTPUT_VARIABLE probe ERROR_VARIABLE probe)
set(homepage_note)
if(NOT probe MATCHES "is not recognized")
  set(homepage_note --override=url-homepage-missing=info)
endif()
add_test(NAME app_metainfo_valid
  COMMAND ${TUVLAN_APPSTREAMCLI} validate --no-net ${homepage_note}
    ${PROJECT_SOURCE_DIR}/app/linux/invalid.tuvlan.Tuvlan.metainfo.xml)

# The window's icons are the menu's drawing, rendered.
add_test(NAME app_icons_match COMMAND ${PROJECT_SOURCE_DIR}/scripts/icons --check)

# The desktop's text size, through a platform theme that reports a larger font.
tuvlan_test(app_large_text_test
  SOURCES app/LargeTextTest.cpp
  LIBS tuvlan_app tuvlan_testsupport tuvlan_testsupport_gui Qt6::GuiPrivate)
