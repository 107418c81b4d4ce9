# The two wings of a folder and the rule that keeps them apart.
#
#   ravelmon_wings(NAME [LOGIC_LINKS libs...] [UI_LINKS libs...])
#
# makes ravelmon_NAME from the folder's own *.cpp/*.h (linking the platform core) and, when
# the folder has a ui/ subfolder, ravelmon_NAME_ui from ui/*.cpp/*.h (linking the logic wing
# and the platform's ui library).

set_property(GLOBAL PROPERTY RAVELMON_LOGIC_TARGETS "")

function(ravelmon_wings name)
  cmake_parse_arguments(W "" "" "LOGIC_LINKS;UI_LINKS;EXTRA_SOURCES" ${ARGN})
  file(GLOB logic_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(ravelmon_${name} STATIC ${logic_sources} ${W_EXTRA_SOURCES})
  target_link_libraries(ravelmon_${name} PUBLIC ravelmon_platform ${W_LOGIC_LINKS})
  ravelmon_logic_target(ravelmon_${name})
  file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(ui_sources)
    add_library(ravelmon_${name}_ui STATIC ${ui_sources})
    target_link_libraries(ravelmon_${name}_ui PUBLIC ravelmon_${name} ravelmon_platform_ui ${W_UI_LINKS})
  endif()
endfunction()

function(ravelmon_logic_target target)
  set_property(GLOBAL APPEND PROPERTY RAVELMON_LOGIC_TARGETS ${target})
endfunction()

# Everything a target links, directly or through other targets of ours.
function(_ravelmon_reach target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        foreach(l ${libs})
          if(NOT l IN_LIST seen)
            list(APPEND todo ${l})
          endif()
        endforeach()
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ravelmon_check_logic_wings)
  get_property(targets GLOBAL PROPERTY RAVELMON_LOGIC_TARGETS)
  foreach(t ${targets})
    _ravelmon_reach(${t} reach)
    foreach(l ${reach})
      if(l MATCHES "^Qt6::(Widgets|PrintSupport|Charts)$" OR l MATCHES "^ravelmon_.*_ui$")
        message(FATAL_ERROR "${t} is a logic library but links ${l}: windows belong in a ui/ folder")
      endif()
    endforeach()
  endforeach()
endfunction()
