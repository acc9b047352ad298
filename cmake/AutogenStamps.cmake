# CMake 3.25 with Ninja does not run moc again when a configure gives a target a new header
# with Q_OBJECT: the autogen step's inputs are the files moc read the time before, so the
# new header is not among them and its moc code is missing at link time. At the end of
# every configure, also of those ninja runs by itself when a CMake file changed or a
# folder gained a file, a target whose moc inputs changed since the configure before has
# its autogen stamp dropped, so the build looks at its headers again; the others keep theirs.

function(tidewick_targets_in directory out)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    tidewick_targets_in(${child} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(tidewick_drop_changed_autogen_stamps)
  tidewick_targets_in(${PROJECT_SOURCE_DIR} targets)
  set(records ${PROJECT_BINARY_DIR}/CMakeFiles/tidewick_autogen_inputs)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(NOT automoc)
      continue()
    endif()
    # What moc's output depends on, as the target lists it (unevaluated is enough to see a change).
    set(inputs "")
    foreach(property IN ITEMS SOURCES INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS LINK_LIBRARIES AUTOMOC_MOC_OPTIONS)
      get_target_property(value ${target} ${property})
      string(APPEND inputs "${property}=${value}\n")
    endforeach()
    set(record ${records}/${target})
    if(EXISTS ${record})
      file(READ ${record} recorded)
      if(recorded STREQUAL inputs)
        continue()
      endif()
    endif()
    get_target_property(autogen ${target} AUTOGEN_BUILD_DIR)
    if(NOT autogen)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(autogen ${binary_dir}/${target}_autogen)
    endif()
    file(REMOVE ${autogen}/timestamp)
    file(WRITE ${record} "${inputs}")
  endforeach()
endfunction()
