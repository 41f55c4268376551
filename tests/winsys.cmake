# Suites of the dialog framework layer.
add_library(tuvlan_winsys_testapp STATIC winsys/TestApp.cpp)
target_include_directories(tuvlan_winsys_testapp PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(tuvlan_winsys_testapp PUBLIC tuvlan_winsys GTest::gtest)

tuvlan_test(winsys_post_test SOURCES winsys/PostMessageTest.cpp LIBS tuvlan_winsys_testapp)
tuvlan_test(winsys_template_test SOURCES winsys/TemplateTest.cpp LIBS tuvlan_winsys_testapp tuvlan_res)
tuvlan_test(winsys_string_test SOURCES winsys/StringTest.cpp LIBS tuvlan_cstring)
tuvlan_test(winsys_units_test SOURCES winsys/DialogUnitsTest.cpp LIBS tuvlan_winsys_testapp)
