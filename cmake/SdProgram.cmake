# sd_add_program(<name> <core library> [MAIN <source>] [DEFINITIONS <def>...])
#
# Adds one program of the suite, linked with its subsystem's core, the release
# information and the command line every program answers, installs it, and registers it
# in the global property SD_PROGRAMS: the one list of programs, which the tests, the
# install check and the scripts take from the build. The property SD_PROGRAMS_<core>
# lists the programs of one core, for the tests that hold them against the core's records.
#
# The program is compiled from MAIN (default programs/<name>.cpp) with SD_PROGRAM_NAME
# defined as "<name>": a subsystem whose programs differ only in their records builds them
# all from one main that runs the record of that name. DEFINITIONS are compile
# definitions of this program alone.
function(sd_add_program name core)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "MAIN" "DEFINITIONS")
  if(NOT arg_MAIN)
    set(arg_MAIN programs/${name}.cpp)
  endif()
  add_executable(${name} ${arg_MAIN})
  target_link_libraries(${name} PRIVATE ${core} build_info command_line)
  target_compile_definitions(${name} PRIVATE SD_PROGRAM_NAME="${name}" ${arg_DEFINITIONS})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY SD_PROGRAMS ${name})
  set_property(GLOBAL APPEND PROPERTY SD_PROGRAMS_${core} ${name})
endfunction()
