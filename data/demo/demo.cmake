# Builds the demo data set into QV27_DEMO_DIR. Text files (INI files, the pad script) are
# copied as they are; packs are built from their text descriptions by the tools.
#
# Each file data/demo/cmake/*.cmake adds build steps that write binary data (models,
# textures, animations, level geometry ...) into QV27_DEMO_GEN_DIR and appends what it
# writes to QV27_DEMO_GEN_OUTPUTS; pack descriptions name those files "$GEN/NAME".
# A pack packs/NAME.txt may take in the pieces in packs/NAME/*.txt ("include NAME/*.txt"),
# so each part of the demo keeps its assets in a file of its own.
set(QV27_DEMO_GEN_DIR ${CMAKE_BINARY_DIR}/demo_gen)
set(QV27_DEMO_GEN_OUTPUTS)
file(GLOB demo_cmake_parts CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/cmake/*.cmake)
foreach(part ${demo_cmake_parts})
    include(${part})
endforeach()

file(GLOB demo_text CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.INI
     ${CMAKE_CURRENT_LIST_DIR}/*.PAD ${CMAKE_CURRENT_LIST_DIR}/*.HAZ)
set(demo_outputs)
foreach(f ${demo_text})
    get_filename_component(n ${f} NAME)
    add_custom_command(OUTPUT ${QV27_DEMO_DIR}/${n}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy ${f} ${QV27_DEMO_DIR}/${n}
        DEPENDS ${f})
    list(APPEND demo_outputs ${QV27_DEMO_DIR}/${n})
endforeach()

# Packs: packs/NAME.txt becomes NAME.VJP. The packs the game keeps for the whole run
# ("BOOT", "PLAT", "DEMO", "FONT") sit at the root of the disc; every other pack sits in
# the folder named by its first two letters (scene DM01 is DM/DM01.VJP).
file(GLOB demo_packs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/packs/*.txt)
foreach(f ${demo_packs})
    get_filename_component(n ${f} NAME_WE)
    if(n MATCHES "^(BOOT|PLAT|DEMO|FONT)$")
        set(dir ${QV27_DEMO_DIR})
    else()
        string(SUBSTRING ${n} 0 2 folder)
        set(dir ${QV27_DEMO_DIR}/${folder})
    endif()
    # New pieces show up through the glob; changed ones through the depfile.
    file(GLOB pieces CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/packs/${n}/*.txt)
    set(dep ${CMAKE_BINARY_DIR}/demo_deps/${n}.d)
    add_custom_command(OUTPUT ${dir}/${n}.VJP
        COMMAND ${CMAKE_COMMAND} -E make_directory ${dir} ${CMAKE_BINARY_DIR}/demo_deps
        COMMAND vjpack ${f} ${dir}/${n}.VJP --depfile ${dep} --gen ${QV27_DEMO_GEN_DIR}
        DEPENDS vjpack ${f} ${pieces} ${QV27_DEMO_GEN_OUTPUTS}
        DEPFILE ${dep}
        COMMENT "Building pack ${n}.VJP")
    list(APPEND demo_outputs ${dir}/${n}.VJP)
endforeach()
add_custom_target(qv27_demo ALL DEPENDS ${demo_outputs})
