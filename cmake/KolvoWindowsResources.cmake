# kolvo_windows_resources(TARGET DESCRIPTION): gives a Windows program its
# icon, its manifest (long path names, no elevation) and its German version
# information.
function(kolvo_windows_resources target description)
  set(KOLVO_NAME ${target})
  set(KOLVO_DESCRIPTION "${description}")
  set(KOLVO_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/kolvo-wandler.ico)
  set(KOLVO_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kolvo.manifest.in ${KOLVO_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/kolvo.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
