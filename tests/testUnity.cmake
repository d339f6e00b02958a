# Compiles a test program's sources several to a unit. Each test file is small next to what it
# includes (GoogleTest, the standard library, the engine's headers), and under the sanitizers
# a unit's cost is mostly parsing those and compiling the inline code they bring, once per
# unit: ten files in one unit cost about a third of ten units. Included by the top
# CMakeLists.txt (defines qv27_test_batches) and run as a script at build time (writes one
# batch's unit).
#
# A batch's unit first includes every header its files include (with the #if around them,
# in the files' order), then includes each file inside a namespace of its own, so the helpers
# that files keep in unnamed namespaces under the same names (`word`, `kDt`, a fixture) do
# not meet. A file's own #include lines then find their headers already included. So a test
# file must not define at file scope what something outside it declares (put that in a
# source of its own beside testMain.cpp), and a macro it defines is seen by the files after
# it in its batch.
#
# The batches follow the files' folders, in path order: a folder's files fill batches of up
# to QV27_TEST_BATCH files, and small folders share one, so adding a file moves few others.
# QV27_TEST_BATCH 1 compiles every file on its own.

set(QV27_TEST_NAMED_NAMESPACE "^namespace [A-Za-z_][A-Za-z_0-9:]* *({|$)")

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(QV27_TEST_UNITY_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
    set(QV27_TEST_BATCH 10 CACHE STRING "Test files compiled together in one unit (1: each alone)")

    # qv27_test_batches(OUT_VAR TARGET SOURCE...): the units to compile for TARGET's test
    # SOURCEs, written at build time under the build directory.
    function(qv27_test_batches out target)
        set(srcs ${ARGN})
        list(SORT srcs)
        if(QV27_TEST_BATCH LESS_EQUAL 1)
            set(${out} ${srcs} PARENT_SCOPE)
            return()
        endif()
        # A file that defines names of a named namespace (what a header of the tests declares)
        # is compiled on its own; so is one that tests for an optional library, which alone
        # sees its definition (qv27_optional_sources): a build without the library then
        # recompiles that file and no batch.
        set(alone)
        foreach(src ${srcs})
            file(STRINGS ${src} named REGEX "${QV27_TEST_NAMED_NAMESPACE}|QV27_HAVE_")
            if(named)
                list(APPEND alone ${src})
            endif()
        endforeach()
        if(alone)
            list(REMOVE_ITEM srcs ${alone})
        endif()
        # Folder by folder: the files of one folder, in batches.
        set(groups)
        set(dir_prev "")
        set(group "")
        foreach(src ${srcs})
            get_filename_component(dir ${src} DIRECTORY)
            list(LENGTH group n)
            if(NOT dir STREQUAL dir_prev OR n GREATER_EQUAL QV27_TEST_BATCH)
                if(group)
                    list(JOIN group "|" joined)
                    list(APPEND groups ${joined})
                endif()
                set(group "")
                set(dir_prev ${dir})
            endif()
            list(APPEND group ${src})
        endforeach()
        if(group)
            list(JOIN group "|" joined)
            list(APPEND groups ${joined})
        endif()
        # Folders whose batches are small share one with the next.
        set(batches)
        set(batch "")
        foreach(joined ${groups})
            string(REPLACE "|" ";" group "${joined}")
            list(LENGTH group n)
            list(LENGTH batch have)
            math(EXPR total "${have} + ${n}")
            if(batch AND total GREATER QV27_TEST_BATCH)
                list(JOIN batch "|" b)
                list(APPEND batches ${b})
                set(batch "")
            endif()
            list(APPEND batch ${group})
        endforeach()
        if(batch)
            list(JOIN batch "|" b)
            list(APPEND batches ${b})
        endif()

        set(units ${alone})
        set(dir ${CMAKE_BINARY_DIR}/unity/${target})
        foreach(b ${batches})
            string(REPLACE "|" ";" files "${b}")
            list(LENGTH files n)
            if(n EQUAL 1)
                list(APPEND units ${files})
                continue()
            endif()
            # Named after the batch's first file, so that a unit keeps its name (and its
            # objects in the compiler cache) while the batches before it change.
            list(GET files 0 first)
            get_filename_component(name ${first} NAME_WE)
            set(unit ${dir}/${name}Batch.cpp)
            # Paths relative to the unit, so that every clone of the repository writes the
            # same unit and the compiler cache finds its object.
            set(rel)
            foreach(f ${files})
                file(RELATIVE_PATH r ${dir} ${f})
                list(APPEND rel ${r})
            endforeach()
            list(JOIN rel "|" rel)
            add_custom_command(OUTPUT ${unit}
                COMMAND ${CMAKE_COMMAND} -D OUT=${unit} -D FILES=${rel}
                        -P ${QV27_TEST_UNITY_SCRIPT}
                DEPENDS ${files} ${QV27_TEST_UNITY_SCRIPT}
                COMMENT "Writing the test unit ${name}Batch.cpp"
                VERBATIM)
            # A test fixture in a file's unnamed namespace is the base of its tests' classes in
            # the file's own namespace: what g++ warns of in a header, and harmless here.
            set_source_files_properties(${unit} PROPERTIES COMPILE_OPTIONS
                                        $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
            list(APPEND units ${unit})
        endforeach()
        set(${out} ${units} PARENT_SCOPE)
    endfunction()
    return()
endif()

# Script mode: OUT (the unit), FILES (its test files, relative to OUT's folder, "|" between).
get_filename_component(out_dir ${OUT} DIRECTORY)
string(REPLACE "|" ";" files "${FILES}")
set(head "// Written by tests/testUnity.cmake from the test files below; do not edit.\n")
set(body "")
set(k 0)
foreach(f ${files})
    get_filename_component(f_dir ${out_dir}/${f} DIRECTORY)
    file(RELATIVE_PATH f_dir_rel ${out_dir} ${f_dir})
    file(STRINGS ${out_dir}/${f} lines)
    file(STRINGS ${out_dir}/${f} named REGEX "${QV27_TEST_NAMED_NAMESPACE}")
    if(named)
        string(APPEND body "\n#error \"${f} opens a named namespace: run cmake again to compile it on its own\"\n")
    endif()
    string(APPEND head "\n// ${f}\n")
    foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
            # A header beside the file is named by its path from the unit.
            set(h ${CMAKE_MATCH_1})
            if(EXISTS ${f_dir}/${h})
                string(APPEND head "#include \"${f_dir_rel}/${h}\"\n")
            else()
                string(APPEND head "#include \"${h}\"\n")
            endif()
        elseif(line MATCHES "^[ \t]*#[ \t]*(include|if|ifdef|ifndef|elif|else|endif)([^a-z_].*)?$")
            string(APPEND head "${line}\n")
        endif()
    endforeach()
    string(APPEND body "\nnamespace qv27_unit_${k} {\n#include \"${f}\"\n} // namespace qv27_unit_${k}\n")
    math(EXPR k "${k} + 1")
endforeach()
file(WRITE ${OUT}.new "${head}${body}")
file(COPY_FILE ${OUT}.new ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.new)
