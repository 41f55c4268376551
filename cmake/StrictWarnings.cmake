# tuvlan_strict_warnings(<target>...): the warnings each layer is to be clean of, beyond
# -Wall -Wextra. Turned on target by target while the layers are brought clean; once all of
# them are, add_compile_options(-Wshadow -Wconversion) at the top level replaces this.
include_guard(GLOBAL)

function(tuvlan_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
  endforeach()
endfunction()
