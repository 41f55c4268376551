# SPDX-License-Identifier: GPL-3.0-or-later
# Stands in for Qt when only the Qt-free libraries are built (TUVLAN_QT_FREE): the
# targets that need Qt are still declared, so every CMakeLists reads as usual, but they
# are never built, and one that is would fail for want of Qt's headers.
foreach(component IN LISTS Qt6_FIND_COMPONENTS)
  if(NOT TARGET Qt6::${component})
    add_library(Qt6::${component} INTERFACE IMPORTED)
  endif()
  set(Qt6${component}_FOUND TRUE)
endforeach()
set(Qt6_FOUND TRUE)
# What the window layer and the resources ask of Qt besides its components.
foreach(private GuiPrivate WidgetsPrivate)
  if(NOT TARGET Qt6::${private})
    add_library(Qt6::${private} INTERFACE IMPORTED)
  endif()
endforeach()
function(qt_add_resources)
endfunction()
