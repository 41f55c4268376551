# Whole-program runs: each scenario starts its own Xvfb and PulseAudio and stops them.
if(TUVLAN_E2E)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(scenario album leading_silence_kept next_file killed server_killed disk_full bad_names
      long_recording)
    add_test(NAME e2e_${scenario}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.py $<TARGET_FILE:tuvlan> ${scenario})
    set_tests_properties(e2e_${scenario} PROPERTIES TIMEOUT 180 LABELS e2e)
  endforeach()
endif()

# The installed program, from cmake --install and from the .deb that CPack makes.
if(TUVLAN_E2E)
  add_test(NAME e2e_install
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/install_test.py ${PROJECT_BINARY_DIR})
  set_tests_properties(e2e_install PROPERTIES TIMEOUT 180 LABELS e2e)
endif()
