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
  # under the sanitizers on a loaded machine some take several minutes (a
  # race of five AI drivers and its replay, a sanitizer build installed and
  # stripped).
  set(timeout 900)
  # What a test uses, for ctest to fit the tests it runs at once to the
  # cores it was given (-j counts processors, each test takes its own
  # PROCESSORS). A test in-process takes one. A test that starts the real
  # program (a zvr, a scripted guest or host in a process of its own) takes
  # two: the program runs its frames and the network threads while the test
  # steps its own side. One that drives the program on an X server of its
  # own takes three: the X server, zvr with the software renderer's thread,
  # and the test reading the screen. Those that do that with further
  # programs beside (hosts and guests around a windowed zvr) take four and
  # never run two at once: together they starve each other's timed waits.
  # The class of a file's suites comes from the helpers it includes; the
  # suites that run a dedicated host beside a windowed zvr are named.
  set(many_programs_suites JoinOnX11 LobbyOnX11 MprThroughZvr)
  set(suites_2 "")
  set(suites_3 "")
  set(suites_4 "")
  foreach(test ${tests})
    file(READ ${test} text)
    set(weight 1)
    if(text MATCHES "zvrprocess\\.h|scriptedguest\\.h|raceguests\\.h|ZvrProcess|fork\\(\\)")
      set(weight 2)
    endif()
    if(text MATCHES "x11session\\.h|userflowsrig\\.h|xserver\\.h")
      if(text MATCHES "scriptedguest\\.h|ScriptedGuest|raceguests\\.h")
        set(weight 4)
      else()
        set(weight 3)
      endif()
    endif()
    if(weight GREATER 1)
      string(REGEX MATCHALL "(TEST|TEST_F|TEST_P)\\([ \t\n]*[A-Za-z0-9_]+[ \t\n]*," found "${text}")
      foreach(t ${found})
        string(REGEX REPLACE "^[A-Z_]+\\([ \t\n]*([A-Za-z0-9_]+).*" "\\1" suite "${t}")
        if(suite IN_LIST many_programs_suites)
          list(APPEND suites_4 ${suite})
        else()
          list(APPEND suites_${weight} ${suite})
        endif()
      endforeach()
    endif()
  endforeach()
  # A suite split over files takes the most any of them needs.
  list(REMOVE_DUPLICATES suites_4)
  list(REMOVE_DUPLICATES suites_3)
  list(REMOVE_DUPLICATES suites_2)
  foreach(suite ${suites_4})
    list(REMOVE_ITEM suites_3 ${suite})
    list(REMOVE_ITEM suites_2 ${suite})
  endforeach()
  foreach(suite ${suites_3})
    list(REMOVE_ITEM suites_2 ${suite})
  endforeach()
  # The suites that drive the real program through thousands of frames one
  # at a time: alone they take minutes, and on a loaded machine ten times
  # as long, which is no hang.
  set(long_suites LongFrameStartOnX11)
  set(taken "*Child.*")
  foreach(weight 4 3 2)
    set(long "")
    set(short "")
    foreach(suite ${suites_${weight}})
      if(suite IN_LIST long_suites)
        list(APPEND long ${suite})
      else()
        list(APPEND short ${suite})
      endif()
    endforeach()
    foreach(kind long short)
      if(NOT ${kind})
        continue()
      endif()
      set(patterns "")
      foreach(suite ${${kind}})
        # A parameterised suite's tests are named "Prefix/Suite.Test/N".
        list(APPEND patterns "${suite}.*" "*/${suite}.*")
      endforeach()
      list(JOIN patterns ":" filter)
      set(extra "")
      if(weight EQUAL 4)
        set(extra RESOURCE_LOCK zvr_programs_around_a_window)
      endif()
      set(limit ${timeout})
      if(kind STREQUAL "long")
        math(EXPR limit "${timeout} * 3")
      endif()
      gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                           TEST_FILTER "${filter}-${taken}"
                           PROPERTIES TIMEOUT ${limit} LABELS ${folder} PROCESSORS ${weight} ${extra})
      set(taken "${taken}:${filter}")
    endforeach()
  endforeach()
  # A test's name is its own, without its parameter's value as a comment:
  # ctest keeps each test's time under its name, to start the longest first,
  # and reads that record back only up to the first blank.
  gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       TEST_FILTER "-${taken}"
                       PROPERTIES TIMEOUT ${timeout} LABELS ${folder} PROCESSORS 1)
endfunction()
