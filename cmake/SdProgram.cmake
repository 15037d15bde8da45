# sd_add_program(<name> <core library> [DEFINITIONS <def>...])
#
# Adds one program of the suite from <subsystem>/programs/<name>.cpp, linked with its
# subsystem's core, the release information and the command line every program answers,
# installs it, and registers it in the global property SD_PROGRAMS: the one list of
# programs, which the tests, the install check and the scripts take from the build.
function(sd_add_program name core)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "DEFINITIONS")
  add_executable(${name} programs/${name}.cpp)
  target_link_libraries(${name} PRIVATE ${core} build_info command_line)
  if(arg_DEFINITIONS)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SD_PROGRAMS ${name})
endfunction()
