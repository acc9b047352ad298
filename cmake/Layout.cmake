# Refuses a cycle between the project's libraries: a folder links only folders below it.
# The graph is every library tidewick_library and tidewick_views made, with the links
# each one names (LINK_LIBRARIES and INTERFACE_LINK_LIBRARIES); Qt, system libraries and
# the helper targets Qt makes for a QML module are not in it. The check runs at the end of
# the top-level directory, once every target exists and Qt's deferred finalizers, which
# add links at the end of their own directories, have run.

function(_tidewick_layout_visit node path)
  list(FIND path ${node} at)
  if(at GREATER -1)
    list(SUBLIST path ${at} -1 cycle)
    list(APPEND cycle ${node})
    list(JOIN cycle " -> " text)
    message(FATAL_ERROR "library cycle: ${text}")
  endif()
  get_property(done GLOBAL PROPERTY _TIDEWICK_LAYOUT_DONE)
  if(node IN_LIST done)
    return()
  endif()
  list(APPEND path ${node})
  foreach(next IN LISTS _tidewick_links_${node})
    _tidewick_layout_visit(${next} "${path}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY _TIDEWICK_LAYOUT_DONE ${node})
endfunction()

function(_tidewick_layout_check)
  get_property(libraries GLOBAL PROPERTY TIDEWICK_LIBRARIES)
  list(SORT libraries)
  foreach(library IN LISTS libraries)
    get_target_property(direct ${library} LINK_LIBRARIES)
    get_target_property(usage ${library} INTERFACE_LINK_LIBRARIES)
    # Entries may be wrapped in generator expressions ($<LINK_ONLY:...>); any library
    # name inside one is a link.
    string(REGEX MATCHALL "tidewick_[A-Za-z0-9_]+" named "${direct};${usage}")
    set(links "")
    foreach(name IN LISTS named)
      if(name IN_LIST libraries AND NOT name IN_LIST links)
        list(APPEND links ${name})
      endif()
    endforeach()
    set(_tidewick_links_${library} ${links})
  endforeach()
  set_property(GLOBAL PROPERTY _TIDEWICK_LAYOUT_DONE "")
  foreach(library IN LISTS libraries)
    _tidewick_layout_visit(${library} "")
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _tidewick_layout_check)
