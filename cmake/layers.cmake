# SPDX-License-Identifier: GPL-3.0-or-later
# The libraries' layers, held by the build: configuring fails when a library links one that its
# layer may not use. (Which folder may include which is checked by the include test.)
#   qs_core    the Qt-free core: no Qt, no X11, no window code
#   qs_checks  the tests as an engine: Qt-free, on the core alone
#   qs_sim     the simulated programmer: Qt-free as well
#   qs_framework the dialog framework: never the program's windows
function(qs_check_layer target)
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS direct interface)
    foreach(forbidden IN LISTS ARGN)
      if(link MATCHES "${forbidden}")
        message(FATAL_ERROR "${target} links ${link}, which its layer may not use")
      endif()
    endforeach()
  endforeach()
endfunction()

qs_check_layer(qs_core "Qt6::" "XCB" "qs_x11" "qs_framework" "qs_gui" "qs_sim" "qs_res")
qs_check_layer(qs_checks "Qt6::" "XCB" "qs_x11" "qs_framework" "qs_gui" "qs_sim" "qs_res")
qs_check_layer(qs_sim "Qt6::" "XCB" "qs_x11" "qs_framework" "qs_gui")
qs_check_layer(qs_framework "qs_gui" "qs_simview" "qs_sim$")
