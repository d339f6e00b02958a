# Registers a test program with CTest in shards, so that `ctest -j` spreads its tests over
# every core. Included by the top CMakeLists.txt (defines qv27_add_test_shards) and run as a
# script after each link of a test program (lists its suites and writes the CTest entries).
#
# A shard is a run of whole suites, in the order the program lists them, until it holds at
# least TESTS_PER_SHARD tests; a suite is never split, because its tests may share fixtures
# set up once per suite or per process. A shard is named after the layer and its first suite
# ("core.xMathTest"). With TESTS_PER_SHARD 0 every test is an entry of its own
# ("main.frontDoor.HelpListsTheOptionsAndExitsZero"), for programs whose tests each play the
# game for seconds and share what they share across processes.
#
# A suite whose name ends in "SharedRuns" plays runs that other tests of the program read
# (see tests/main/zMainSharedRuns.h): it becomes a CTest fixture set-up entry. The entries
# whose names match READERS (a regular expression on "Suite.Test" or, for a shard, its first
# suite) require it and are told through QV27_SHARED_RUNS_PLAYED=1 that the runs are there to
# read; the others start at once and are told QV27_SHARED_RUNS_PLAYED=0, so that a test that
# reads the runs without being named a reader fails saying so instead of playing them again.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(QV27_TEST_SHARDS_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

    # qv27_add_test_shards(TARGET LAYER TESTS_PER_SHARD [TEST_COST [READERS]]): the entries
    # for test program TARGET, named after LAYER. TEST_COST (default 1) weighs each test for
    # CTest's first run, before it has timed the entries: the costliest entries start first.
    # READERS: the entries that read the shared runs (see above).
    function(qv27_add_test_shards target layer per_shard)
        set(test_cost 1)
        set(readers "^$")
        if(ARGC GREATER 3)
            set(test_cost ${ARGV3})
        endif()
        if(ARGC GREATER 4)
            set(readers ${ARGV4})
        endif()
        set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_shards.cmake)
        set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D LAYER=${layer}
                    -D PER_SHARD=${per_shard} -D TEST_COST=${test_cost} -D OUT=${list_file}
                    -D READERS=${readers}
                    -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -P ${QV27_TEST_SHARDS_SCRIPT}
            BYPRODUCTS ${list_file}
            VERBATIM)
        # Until the program is built, CTest shows one entry that says so.
        file(WRITE ${include_file}
             "if(EXISTS \"${list_file}\")\n"
             "    include(\"${list_file}\")\n"
             "else()\n"
             "    add_test(${layer}_NOT_BUILT ${layer}_NOT_BUILT)\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
        # A change to this script relinks the program, which writes the entries anew.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${QV27_TEST_SHARDS_SCRIPT})
    endfunction()
    return()
endif()

# Script mode: EXE LAYER PER_SHARD TEST_COST READERS OUT WORKDIR.
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 ${EXE}
                        --gtest_list_tests
                RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

# "Suite.  # TypeParam = ..." starts a suite, "  Test  # GetParam() = ..." is one of its tests.
set(suites)
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*" "" line "${line}")
    if(line MATCHES "^([^ ].*)\\.$")
        set(suite ${CMAKE_MATCH_1})
        list(APPEND suites ${suite})
        set(count_${suite} 0)
    elseif(line MATCHES "^  ([^ ]+)" AND DEFINED suite)
        math(EXPR count_${suite} "${count_${suite}} + 1")
        list(APPEND tests_${suite} ${CMAKE_MATCH_1})
    endif()
endforeach()

set(setup)
set(shards)
set(filter)
set(size 0)
foreach(suite IN LISTS suites)
    if(suite MATCHES "SharedRuns$")
        list(APPEND setup ${suite})
        continue()
    endif()
    if(PER_SHARD EQUAL 0)
        foreach(test IN LISTS tests_${suite})
            list(APPEND shards ${suite}.${test})
            set(filter_${suite}.${test} ${suite}.${test})
            set(size_${suite}.${test} 1)
        endforeach()
        continue()
    endif()
    if(size EQUAL 0)
        set(first ${suite})
        set(filter "${suite}.*")
    else()
        string(APPEND filter ":${suite}.*")
    endif()
    math(EXPR size "${size} + ${count_${suite}}")
    if(size GREATER_EQUAL PER_SHARD)
        list(APPEND shards ${first})
        set(filter_${first} ${filter})
        set(size_${first} ${size})
        set(size 0)
    endif()
endforeach()
if(size GREATER 0)
    list(APPEND shards ${first})
    set(filter_${first} ${filter})
    set(size_${first} ${size})
endif()

set(text "# Written by tests/testShards.cmake from ${EXE} --gtest_list_tests.\n")
# An entry's limit: over four times the longest an entry took in a test command on a machine
# at three to four times its cores' load (docs/testing.md, "What it costs"); it only catches
# a hang.
macro(add_entry name filter cost)
    string(APPEND text "add_test([=[${name}]=] [=[${EXE}]=] --gtest_brief=1 "
                       "[=[--gtest_filter=${filter}]=])\n"
                       "set_tests_properties([=[${name}]=] PROPERTIES TIMEOUT 1200 COST ${cost} "
                       "WORKING_DIRECTORY [=[${WORKDIR}]=])\n")
endmacro()
foreach(suite IN LISTS setup)
    # Started first: every other entry of the program waits for it.
    add_entry(${LAYER}.${suite} "${suite}.*" 100000)
    string(APPEND text "set_tests_properties([=[${LAYER}.${suite}]=] PROPERTIES "
                       "FIXTURES_SETUP ${LAYER}_shared_runs)\n")
endforeach()
foreach(first IN LISTS shards)
    math(EXPR cost "${size_${first}} * ${TEST_COST}")
    add_entry(${LAYER}.${first} "${filter_${first}}" ${cost})
    if(setup AND first MATCHES "${READERS}")
        string(APPEND text "set_tests_properties([=[${LAYER}.${first}]=] PROPERTIES "
                           "FIXTURES_REQUIRED ${LAYER}_shared_runs "
                           "ENVIRONMENT QV27_SHARED_RUNS_PLAYED=1)\n")
    elseif(setup)
        string(APPEND text "set_tests_properties([=[${LAYER}.${first}]=] PROPERTIES "
                           "ENVIRONMENT QV27_SHARED_RUNS_PLAYED=0)\n")
    endif()
endforeach()
file(WRITE ${OUT} "${text}")
