# Writes the source of project_version() and project_commit() (cmake -P script, run at
# every build by the target build_info_source).
#   -DSOURCE_DIR=<source tree> -DVERSION=<x.y.z> -DTEMPLATE=<build_info.cpp.in> -DOUTPUT=<file>
# configure_file leaves OUTPUT untouched when its content would not change, so a build on
# the same commit in the same state recompiles and relinks nothing.

set(BUILD_INFO_VERSION "${VERSION}")
set(BUILD_INFO_COMMIT "unknown")

find_package(Git QUIET)
if(GIT_FOUND)
  # The source tree must be the top of its own checkout: a tarball unpacked inside some
  # other repository must not report that repository's commit.
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --show-toplevel
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE top_status ERROR_QUIET)
  if(top_status EQUAL 0)
    get_filename_component(top "${top}" REALPATH)
    get_filename_component(source "${SOURCE_DIR}" REALPATH)
  endif()
  if(top_status EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" rev-parse --short HEAD
                    OUTPUT_VARIABLE hash OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE hash_status ERROR_QUIET)
    if(hash_status EQUAL 0 AND NOT hash STREQUAL "")
      set(BUILD_INFO_COMMIT "${hash}")
      # Tracked files changed against HEAD, staged or not (untracked files such as build
      # directories do not count, as with git describe --dirty).
      execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" diff --quiet HEAD --
                      RESULT_VARIABLE diff_status OUTPUT_QUIET ERROR_QUIET)
      if(diff_status EQUAL 1)
        string(APPEND BUILD_INFO_COMMIT "-dirty")
      endif()
    endif()
  endif()
endif()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
