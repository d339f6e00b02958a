# Fuzz targets. Each fuzz/fuzzNAME.cpp holds one LLVMFuzzerTestOneInput over one file format;
# its stored inputs (seeds written from the demo data, and every crash found since) are in
# fuzz/corpus/NAME and the format's codes in fuzz/dict/NAME.dict.
#
# The normal test build links every target with a plain driver that replays its stored
# inputs once (CTest "fuzz_NAME"). With QV27_FUZZ=ON (clang only, scripts/fuzz.sh) the
# targets are linked with libFuzzer instead, as build/fuzz/fuzz_NAME; the test command builds
# those (scripts/fuzz.sh --build) and its CTest "fuzz_libfuzzer_NAME" runs each a few seconds
# on its stored inputs, so that the clang build cannot rot (skipped where it is not built).
file(GLOB fuzz_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/fuzz*.cpp)
list(FILTER fuzz_srcs EXCLUDE REGEX "/fuzzReplay\\.cpp$")
if(NOT QV27_FUZZ)
    # The driver, compiled once for every target.
    add_library(qv27_fuzz_replay OBJECT ${CMAKE_SOURCE_DIR}/fuzz/fuzzReplay.cpp)
    target_include_directories(qv27_fuzz_replay PRIVATE ${CMAKE_SOURCE_DIR})
endif()
foreach(src ${fuzz_srcs})
    get_filename_component(stem ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz" "" name ${stem})
    string(TOLOWER ${name} name)
    if(QV27_FUZZ)
        add_executable(fuzz_${name} ${src})
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    else()
        add_executable(fuzz_${name} ${src} $<TARGET_OBJECTS:qv27_fuzz_replay>)
        if(QV27_TESTS)
            add_test(NAME fuzz_${name}
                     COMMAND fuzz_${name} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name})
            set_tests_properties(fuzz_${name} PROPERTIES TIMEOUT 300)
            # The libFuzzer build of the same target (scripts/fuzz.sh --build, run by the test
            # command before ctest), a few seconds on its stored inputs.
            add_test(NAME fuzz_libfuzzer_${name}
                     COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/fuzz.sh --check 3 ${name})
            set_tests_properties(fuzz_libfuzzer_${name} PROPERTIES SKIP_RETURN_CODE 77
                                 TIMEOUT 300 ENVIRONMENT QV27_FUZZ_NOBUILD=1)
        endif()
    endif()
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_libraries(fuzz_${name} PRIVATE qv27_main qv27_tools)
endforeach()
