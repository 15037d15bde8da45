# The test tree's build: its directories and the labels a build leaves out.
#
# SD_TEST_LABELS_EXCLUDE lists labels whose tests this build neither compiles nor
# registers. The CI's sanitizer and clang builds leave out what their ctest runs exclude
# anyway (scripts/test.sh: the ordinary build runs every test); the default, empty, builds
# every test. A test is left out when it carries one of the labels through
#   - its directory, added by sd_add_tests(<dir> LABELS ...): every test of it carries them;
#   - gtest_discover_tests(... PROPERTIES LABELS <label>) or the LABELS property of its
#     directory (or a parent) where gtest_discover_tests is called: the wrapper below skips
#     the registration, and the executable leaves the default build target when none of its
#     registrations is kept (a target that depends on it still builds it);
#   - kernel_paths: the fast engine's test builds fixed to one kernel path are not made
#     (sd_leave_out_kernel_paths, called by the root once goe_model is added).
# Tests registered with add_test() alone are left out only with their directory.
set(SD_TEST_LABELS_EXCLUDE "" CACHE STRING
    "Test labels this build leaves out: not compiled, not registered (a ;-list)")

# sd_test_labels_kept(<var> <label>...): <var> is ON unless a label is in
# SD_TEST_LABELS_EXCLUDE.
function(sd_test_labels_kept var)
  set(kept ON)
  foreach(label IN LISTS ARGN)
    if(label IN_LIST SD_TEST_LABELS_EXCLUDE)
      set(kept OFF)
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()

# sd_add_tests(<dir> [LABELS <label>...]): a directory of tests. LABELS go on every test in
# it; the directory is left out when one of them is excluded.
#
# The tests' own code compiles at -O1: it checks and compares, the code under test keeps
# the build's optimisation (its libraries are built in the subsystems' directories), and
# at -O1 the compiler spends about 40 % less time on a test file (the test files are two
# thirds of a build's compile time).
function(sd_add_tests dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LABELS")
  sd_test_labels_kept(kept ${arg_LABELS})
  if(NOT kept)
    return()
  endif()
  get_directory_property(options COMPILE_OPTIONS)
  add_compile_options(-O1)
  add_subdirectory(${dir})
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${options}")
  if(arg_LABELS)
    set_property(DIRECTORY ${dir} APPEND PROPERTY LABELS ${arg_LABELS})
  endif()
endfunction()

# The labels of the calling directory and of its parents (directory property LABELS).
function(sd_directory_labels var)
  set(labels "")
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  while(dir)
    get_property(dir_labels DIRECTORY ${dir} PROPERTY LABELS)
    list(APPEND labels ${dir_labels})
    get_property(dir DIRECTORY ${dir} PROPERTY PARENT_DIRECTORY)
  endwhile()
  set(${var} ${labels} PARENT_SCOPE)
endfunction()

# gtest_discover_tests as GoogleTest defines it, unless the tests' labels are excluded
# (see above). The labels are the directory's and those of PROPERTIES LABELS.
function(gtest_discover_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PROPERTIES")
  sd_directory_labels(labels)
  list(FIND arg_PROPERTIES LABELS at)
  if(at GREATER -1)
    math(EXPR at "${at} + 1")
    list(GET arg_PROPERTIES ${at} property_labels)
    list(APPEND labels ${property_labels})
  endif()
  sd_test_labels_kept(kept ${labels})
  get_target_property(left_out ${target} SD_TESTS_LEFT_OUT)
  if(kept)
    set_target_properties(${target} PROPERTIES SD_TESTS_KEPT ON)
    if(left_out)  # an earlier registration of it was left out: back in the build
      set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL OFF)
    endif()
    _gtest_discover_tests(${ARGV})
  else()
    get_target_property(some_kept ${target} SD_TESTS_KEPT)
    if(NOT some_kept)
      set_target_properties(${target} PROPERTIES SD_TESTS_LEFT_OUT ON EXCLUDE_FROM_ALL ON)
    endif()
  endif()
endfunction()

# sd_leave_out_kernel_paths(): when kernel_paths is excluded, the model's libraries with
# the fast kernels fixed to one path (goe_fast_<path>, goe_driver_<path>, goe_model_<path>)
# leave the default build target and the tests see no fixed paths (GOE_FAST_FIXED_PATHS
# empty in the caller's scope): no kernel_paths executables, no per-path programs, no
# per-path cases in goe_model_test.
function(sd_leave_out_kernel_paths)
  sd_test_labels_kept(kept kernel_paths)
  if(NOT kept)
    foreach(path IN LISTS GOE_FAST_FIXED_PATHS)
      foreach(library goe_fast_${path} goe_driver_${path} goe_model_${path})
        if(TARGET ${library})
          get_target_property(type ${library} TYPE)
          if(NOT type STREQUAL "INTERFACE_LIBRARY")
            set_target_properties(${library} PROPERTIES EXCLUDE_FROM_ALL ON)
          endif()
        endif()
      endforeach()
    endforeach()
    set(GOE_FAST_FIXED_PATHS "" PARENT_SCOPE)
  endif()
endfunction()
