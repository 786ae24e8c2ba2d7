# zvr_subsystem(folder): object library zvr_<folder> of every .cpp in the
# folder itself and its unix/ backend (not its tests/, nor its fake/ backend,
# which goes into the test seams library and never into the program).
function(zvr_subsystem folder)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp
                                      ${CMAKE_SOURCE_DIR}/${folder}/unix/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/app/main\\.cpp$")
  if(NOT sources)
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(zvr_${folder} OBJECT ${sources})
  target_include_directories(zvr_${folder} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(zvr_${folder} PUBLIC PkgConfig::SDL2 PkgConfig::VORBIS)
  set_target_properties(zvr_${folder} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
endfunction()

# zvr_test_suite(folder): one GoogleTest program of <folder>/tests/*.cpp on
# the game (the test seams, the data kit and the whole code), each test its
# own CTest entry (its own process: the program's globals start fresh for
# every test), labelled with its folder so that `ctest -L core` runs core's
# tests.
function(zvr_test_suite folder)
  zvr_add_test_program(${folder} ${CMAKE_SOURCE_DIR}/tools/testing/testmain.cpp
                       zvr_datakit zvr_seams zvr_game)
  string(REPLACE "/" "_" name ${folder})
  if(TARGET ${name}_tests AND TARGET zvr_introreplay)
    target_link_libraries(${name}_tests PRIVATE zvr_introreplay)
  endif()
endfunction()

# zvr_sim_test_suite(folder): the same on the simulation alone: its seams,
# the kit's writers and the simulation's library, with an entry that starts
# nothing of the game.
function(zvr_sim_test_suite folder)
  zvr_add_test_program(${folder} ${CMAKE_SOURCE_DIR}/tools/testing/simtestmain.cpp
                       zvr_kitwriters zvr_simseams zvr_sim)
endfunction()

function(zvr_add_test_program folder main)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/tests/*.cpp)
  if(NOT tests)
    return()
  endif()
  string(REPLACE "/" "_" name ${folder})
  add_executable(${name}_tests ${tests} ${main})
  target_include_directories(${name}_tests PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name}_tests PRIVATE ${ARGN} GTest::gtest GTest::gmock)
  if(TARGET zvr_carblocks)
    target_link_libraries(${name}_tests PRIVATE zvr_carblocks)
  endif()
  target_compile_definitions(${name}_tests PRIVATE
    ZVR_BINARY_DIR="${CMAKE_BINARY_DIR}" ZVR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # The tests' own code is built unoptimised: optimising it costs about three
  # quarters of the suite's build and buys nothing, since the code under test
  # is the program's library, built as the program is. The test framework and
  # the standard headers most tests use are compiled once for all suites.
  target_compile_options(${name}_tests PRIVATE -O0)
  # A test program is started once for each of its tests: linked at a fixed
  # address, it starts without the half million relocations (most of them
  # the sanitizer's tables of globals) that a position-independent one
  # applies to itself at every start.
  target_link_options(${name}_tests PRIVATE -no-pie)
  # The tests' files are compiled eight to a translation unit: most of a
  # test file's compile is the code generated for the templates it shares
  # with its neighbours (the test framework's, the standard library's), which
  # a batch generates once. Files that include the X server's headers (their
  # macros clash with the program's names), both numberings of the controls
  # or the scripted guest (its typed commands' chat length has the name of the
  # meeting room's) are compiled on their own, as are the entry and the hooks'
  # installer.
  if(ZVR_UNITY_TESTS)
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A test class on a fixture of a file's own namespace is what it was
    # before the files were put together.
    target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
    set_source_files_properties(${main} ${CMAKE_SOURCE_DIR}/tools/testing/installgamehooks.cpp
                                PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    foreach(test ${tests})
      file(STRINGS ${test} alone REGEX "#include .*(x11session|xserver|userflowsrig|scriptedguest|X11/|controlmap|controlnumbers|screens/controls\\.h)")
      if(alone)
        set_source_files_properties(${test} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  # The first suite compiles them, and every other suite uses its copy:
  # all are built with the same options.
  get_property(pch_owner GLOBAL PROPERTY ZVR_TEST_PCH_OWNER)
  if(pch_owner)
    target_precompile_headers(${name}_tests REUSE_FROM ${pch_owner})
  else()
    target_precompile_headers(${name}_tests PRIVATE
      <gtest/gtest.h> <algorithm> <chrono> <cmath> <cstdio> <cstdlib> <cstring>
      <filesystem> <functional> <memory> <string> <thread> <vector>)
    set_property(GLOBAL PROPERTY ZVR_TEST_PCH_OWNER ${name}_tests)
  endif()
  if(TARGET zvr AND TARGET zvr-datakit)
    add_dependencies(${name}_tests zvr zvr-datakit)
  endif()
  if(TARGET zvr_testkit)
    add_dependencies(${name}_tests zvr_testkit)
  endif()
  # Suites named "...Child" are entry points that a test runs in a process
  # of its own; they are not tests by themselves.
  # The timeout only stops a test that hangs: many tests race real programs
  # for several laps or drive the real program through a whole race, and
  # under the sanitizers on a loaded machine some take several minutes (ten
  # races and their replays, a sanitizer build installed and stripped).
  set(timeout 900)
  # A test's name is its own, without its parameter's value as a comment:
  # ctest keeps each test's time under its name, to start the longest first,
  # and reads that record back only up to the first blank.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_FILTER "-*Child.*"
                       PROPERTIES TIMEOUT ${timeout} LABELS ${folder})
endfunction()
