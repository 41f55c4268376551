# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-program runs: each scenario starts its own Xvfb and sound server and stops them.
# Each is a real-time run that counts as two of ctest's parallel jobs (PROCESSORS, which
# ctest lowers to -j where that is less), so that the recorder, its sound server and its
# display get the CPU they need when their moments are measured: on two CPUs one such run
# goes at a time and nothing beside it.
set(TUVLAN_E2E_PROCESSORS 2)
# Every scenario runs on PulseAudio; those that touch the capture path run on PipeWire too
# (through the pulse plugin), and the ones of the stream's timing on PipeWire's own plugin.
if(TUVLAN_E2E)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(pulse_scenarios album leading_silence_kept next_file killed server_killed stop_tail
      sigterm_tail disk_full bad_names long_recording server_restarted
      sigterm_twice_tail sigint_twice_tail closed_stderr sigterm_open empty_file_removed)
  set(pipewire_scenarios album next_file killed server_killed server_restarted stop_tail
      sigterm_tail sigterm_twice_tail sigint_twice_tail closed_stderr empty_file_removed)
  # The display (the X server, the Wayland compositor) dying under a recording.
  list(APPEND pulse_scenarios display_killed wayland_display_killed)
  list(APPEND pipewire_scenarios display_killed wayland_display_killed)
  # Started with the standard streams closed.
  list(APPEND pulse_scenarios closed_streams)
  list(APPEND pipewire_scenarios closed_streams)
  # A sound server that stops answering, and a source that stops delivering.
  list(APPEND pulse_scenarios server_stopped server_stopped_sigterm source_stalled)
  list(APPEND pipewire_scenarios server_stopped server_stopped_sigterm source_stalled)
  # PipeWire's own ALSA plugin, the path of a stock GNOME desktop (scripts/setup test unpacks
  # it into build/pipewire-alsa): the tails, the server hung, killed and back, a suspended
  # source and the loss it leaves, an album.
  set(pipewire-alsa_scenarios stop_tail sigterm_tail server_stopped server_stopped_sigterm
      server_killed server_restarted source_stalled source_gaps album)
  list(APPEND pulse_scenarios source_gaps)
  list(APPEND pipewire_scenarios source_gaps)
  foreach(server pulse pipewire pipewire-alsa)
    foreach(scenario ${${server}_scenarios})
      string(REPLACE "-" "_" suffix ${server})
      if(server STREQUAL "pulse")
        set(name e2e_${scenario})
      else()
        set(name e2e_${scenario}_${suffix})
      endif()
      add_test(NAME ${name}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.py --server ${server}
          $<TARGET_FILE:tuvlan> ${scenario})
      set_tests_properties(${name} PROPERTIES TIMEOUT 180 LABELS "e2e;${server}"
        PROCESSORS ${TUVLAN_E2E_PROCESSORS})
    endforeach()
  endforeach()
endif()

# A minute of a real-time counter tape in one file: every loss told is one the tape shows
# (tests/e2e/soak.py; an hour on each server is its real use, run by hand).
if(TUVLAN_E2E)
  add_test(NAME e2e_soak_smoke
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/soak.py --server pulse
      --minutes 1 $<TARGET_FILE:tuvlan>)
  # A minute judged on every delivery: four jobs' worth, so that on up to four CPUs it has
  # the machine to itself.
  set_tests_properties(e2e_soak_smoke PROPERTIES TIMEOUT 180 LABELS "e2e;pulse" PROCESSORS 4)
endif()

# The installed program, from cmake --install and from the .deb that CPack makes.
if(TUVLAN_E2E)
  add_test(NAME e2e_install
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/install_test.py ${PROJECT_BINARY_DIR})
  set_tests_properties(e2e_install PROPERTIES TIMEOUT 180 LABELS e2e
    PROCESSORS ${TUVLAN_E2E_PROCESSORS})
endif()

# The window as a screen reader reads it over AT-SPI. pyatspi is a module of Debian's own
# Python, so the run takes /usr/bin/python3 whatever Python comes first on the PATH.
if(TUVLAN_E2E)
  add_test(NAME e2e_atspi
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/atspi.py $<TARGET_FILE:tuvlan>)
  set_tests_properties(e2e_atspi PROPERTIES TIMEOUT 180 LABELS "e2e;pulse"
    PROCESSORS ${TUVLAN_E2E_PROCESSORS})
endif()

# The window on Wayland: a weston nested in the Xvfb display, keys through its X window.
if(TUVLAN_E2E)
  add_test(NAME e2e_wayland
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.py --server pulse
      $<TARGET_FILE:tuvlan> wayland)
  set_tests_properties(e2e_wayland PROPERTIES TIMEOUT 180 LABELS "e2e;wayland"
    PROCESSORS ${TUVLAN_E2E_PROCESSORS})
endif()

# The desktop's text size through Qt's GTK platform theme.
if(TUVLAN_E2E)
  add_test(NAME e2e_large_text
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e.py $<TARGET_FILE:tuvlan> large_text)
  set_tests_properties(e2e_large_text PROPERTIES TIMEOUT 180 LABELS e2e
    PROCESSORS ${TUVLAN_E2E_PROCESSORS})
endif()

# scripts/run: the packages it asks for and the folder it starts the program in.
if(TUVLAN_E2E)
  add_test(NAME e2e_run_script
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/scripts_test.py ${PROJECT_BINARY_DIR})
  set_tests_properties(e2e_run_script PROPERTIES TIMEOUT 180 LABELS e2e
    PROCESSORS ${TUVLAN_E2E_PROCESSORS})
endif()
