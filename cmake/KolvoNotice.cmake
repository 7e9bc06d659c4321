# kolvo_notice(PROGRAM PROGRAM-BARE OTHER DATA): the licence notice of the
# programs, Lizenzen.txt in the build folder, made by tools/licence-notice
# from the linker's maps of PROGRAM-BARE (the window linked without its
# notice) and OTHER (kolvo-wandeln), with the file DATA that the window
# carries as data (Qt's German); beside it the bill of materials
# (SPDX), and where the Debian package is made, its copyright file. Then
# PROGRAM is linked with the notice built in, and checked to hold the same
# parts of the libraries as PROGRAM-BARE. Where Qt is linked statically, its
# parts are found in the source kept beside it (tools/build-qt-windows).
#
# Sets KOLVO_NOTICE and KOLVO_SBOM to the files it makes.
function(kolvo_notice program bare other data)
  set(notice ${CMAKE_BINARY_DIR}/Lizenzen.txt)
  if(WIN32)
    set(sbom ${CMAKE_BINARY_DIR}/Kolvo-Wandler-${PROJECT_VERSION}.spdx.json)
  else()
    set(sbom ${CMAKE_BINARY_DIR}/kolvo-wandler_${PROJECT_VERSION}.spdx.json)
  endif()
  set(maps)
  foreach(target ${bare} ${other} ${program})
    target_link_options(${target} PRIVATE -Wl,-Map=$<TARGET_FILE_DIR:${target}>/${target}.map)
  endforeach()
  set(name ${program}${CMAKE_EXECUTABLE_SUFFIX})
  set(other_name ${other}${CMAKE_EXECUTABLE_SUFFIX})
  set(arguments
    --source ${PROJECT_SOURCE_DIR} --build ${CMAKE_BINARY_DIR} --version ${PROJECT_VERSION}
    --date ${KOLVO_SOURCE_DATE_EPOCH}
    --program ${name}=$<TARGET_FILE_DIR:${bare}>/${bare}.map
    --program ${other_name}=$<TARGET_FILE_DIR:${other}>/${other}.map
    --data ${name}=${data}
    --notice ${notice} --spdx ${sbom})
  set(outputs ${notice} ${sbom})
  get_target_property(qt_type Qt6::Core TYPE)
  if(qt_type STREQUAL STATIC_LIBRARY)
    get_filename_component(qt_prefix "${Qt6_DIR}/../../.." ABSOLUTE)
    list(APPEND arguments --qt ${qt_prefix} --kit Kolvo-Wandler-${PROJECT_VERSION}-neu-linken.tar.xz)
  endif()
  if(NOT WIN32)
    set(copyright ${CMAKE_BINARY_DIR}/packaging/copyright)
    list(APPEND arguments --copyright ${copyright})
    list(APPEND outputs ${copyright})
  endif()
  set(script ${PROJECT_SOURCE_DIR}/tools/licence-notice)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${script} ${arguments}
    DEPENDS ${bare} ${other} ${script} ${data} ${KOLVO_SOURCE_DATE_FILE}
            ${PROJECT_SOURCE_DIR}/LICENSES/LicenseRef-Kolvo-Wandler.txt
    COMMENT "Lizenzen der Programme: ${notice}"
    VERBATIM)
  add_custom_target(kolvo-notice DEPENDS ${outputs})

  set_source_files_properties(${notice} PROPERTIES QT_RESOURCE_ALIAS Lizenzen.txt GENERATED TRUE)
  # Stored as it is: the licences can be read in the program itself.
  qt_add_resources(${program} kolvo-notice-resource PREFIX /lizenzen FILES ${notice}
                   OPTIONS -no-compress)
  add_dependencies(${program} kolvo-notice)
  add_custom_command(
    TARGET ${program} POST_BUILD
    COMMAND ${script} --same-members $<TARGET_FILE_DIR:${bare}>/${bare}.map
            $<TARGET_FILE_DIR:${program}>/${program}.map
    VERBATIM)
  set(KOLVO_NOTICE ${notice} PARENT_SCOPE)
  set(KOLVO_SBOM ${sbom} PARENT_SCOPE)
endfunction()
