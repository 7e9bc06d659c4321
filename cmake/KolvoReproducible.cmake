# Two builds of one commit give the same bytes, whichever folder and whenever
# they run, so that anyone can check a download against the source:
#
# - what the compiler writes of a path (debug information, __FILE__) is
#   relative to the source folder (".") or the build folder ("build");
# - every tool that stamps a date is given the source's,
#   KOLVO_SOURCE_DATE_EPOCH: the MSI's summary, the bill of materials, the
#   archives, CPack. It is SOURCE_DATE_EPOCH where the environment sets it,
#   else the last commit's, else the date of packaging/changelog.Debian.
#   What such a tool makes depends on the file KOLVO_SOURCE_DATE_FILE, which
#   changes with the date, so that a build folder of an earlier commit makes
#   it anew;
# - rcc's resources carry one fixed date, not the commit's, which would have
#   them made anew for every commit;
# - the Windows linker writes no link time into the programs' headers.
#
# KOLVO_SOURCE_DATE_EPOCH holds the date for the build's own commands.
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} log -1 --format=%ct
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commit_date
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  # A new commit configures the build anew, for its date.
  execute_process(
    COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path logs/HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE commits
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(commits AND EXISTS "${commits}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${commits})
  endif()
endif()
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(KOLVO_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
elseif(commit_date)
  set(KOLVO_SOURCE_DATE_EPOCH ${commit_date})
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.Debian trailer REGEX "^ -- ")
  string(REGEX REPLACE ".*>  (.*)" "\\1" changed "${trailer}")
  execute_process(COMMAND date -d "${changed}" +%s OUTPUT_VARIABLE KOLVO_SOURCE_DATE_EPOCH
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT KOLVO_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  message(FATAL_ERROR "Kein Datum der Quellen (SOURCE_DATE_EPOCH): ${KOLVO_SOURCE_DATE_EPOCH}")
endif()

set(KOLVO_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
file(CONFIGURE OUTPUT ${KOLVO_SOURCE_DATE_FILE} CONTENT "${KOLVO_SOURCE_DATE_EPOCH}\n")

add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
# rcc's date for every resource: 1, as it takes 0 for none, and it would
# take SOURCE_DATE_EPOCH before it, which no custom command is left to read.
set_property(GLOBAL PROPERTY RULE_LAUNCH_CUSTOM
             "${CMAKE_COMMAND} -E env --unset=SOURCE_DATE_EPOCH QT_RCC_SOURCE_DATE_OVERRIDE=1")
if(WIN32)
  add_link_options(-Wl,--no-insert-timestamp)
endif()
