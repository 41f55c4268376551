# tuvlan_strict_warnings(<target>...): the warnings each layer is to be clean of, beyond
# -Wall -Wextra. Turned on target by target while the layers are brought clean; once all of
# them are, add_compile_options(${TUVLAN_STRICT_WARNINGS}) at the top level replaces this.
include_guard(GLOBAL)

set(TUVLAN_STRICT_WARNINGS -Wshadow -Wconversion)

function(tuvlan_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE ${TUVLAN_STRICT_WARNINGS})
  endforeach()
endfunction()
