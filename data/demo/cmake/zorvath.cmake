# Zorvath's arena DZ01 (packs/DZ01.txt, "BOOT = DZ01" in ZORVATH.INI): its level geometry and
# the third stage's piece (level/DZ01.txt, level/DZ01_STAGE3.txt, written by jsplevel), the
# boss's five-part model and his view model (rwmodel zorvath and scope), his animation table
# (tables/zorvath.txt; his clips come through anims.cmake), his offset tables (offtable),
# the arena's props (deflectors, buttons, the breakable, the crowd, the collision objects'
# shapes) and the textures the fight finds by id. The fly-through (fly/DZ01_BEAM.txt) and
# the cutscene "boss_zorvath_tran" come through flythrough.cmake and cutscenes.cmake.
set(zorv_dir ${CMAKE_CURRENT_LIST_DIR}/../zorvath)
set(dz01_gen
    ${QV27_DEMO_GEN_DIR}/dz01_level_1.jsp
    ${QV27_DEMO_GEN_DIR}/dz01_level_2.jsp
    ${QV27_DEMO_GEN_DIR}/dz01_level_own.jsp)
add_custom_command(OUTPUT ${dz01_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${CMAKE_CURRENT_LIST_DIR}/../level/DZ01.txt ${dz01_gen}
    DEPENDS jsplevel ${CMAKE_CURRENT_LIST_DIR}/../level/DZ01.txt
    COMMENT "Writing Zorvath's arena's level geometry")
set(dz01_stage3_gen ${QV27_DEMO_GEN_DIR}/dz01_stage3_1.jsp ${QV27_DEMO_GEN_DIR}/dz01_stage3_own.jsp)
add_custom_command(OUTPUT ${dz01_stage3_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${CMAKE_CURRENT_LIST_DIR}/../level/DZ01_STAGE3.txt ${dz01_stage3_gen}
    DEPENDS jsplevel ${CMAKE_CURRENT_LIST_DIR}/../level/DZ01_STAGE3.txt
    COMMENT "Writing the third stage's level geometry of Zorvath's arena")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${dz01_gen} ${dz01_stage3_gen})

# Models: each "NAME|ARGS" row runs rwmodel ARGS with $GEN/NAME.dff as its output.
set(zorv_models
    "zorvath|zorvath @ ${zorv_dir}/zorvath.txt --colltree"
    "zorvath_scope|scope @ porthole_big_2"
    "zorv_deflector|rig @ ${zorv_dir}/deflector.txt --static --colltree"
    "zorv_crowd|figure @ 120 60 60 200 160 130"
    "zorv_button|tintbox @ -0.35 0 -0.35 0.35 0.3 0.35 200 60 60 255"
    "zorv_button_down|tintbox @ -0.35 0 -0.35 0.35 0.06 0.35 120 40 40 255"
    "zorv_bucket|litbox @ -0.5 4.6 -0.5 0.5 5.2 0.5 120 120 135 255 --colltree"
    "zorv_shield|tintbox @ -0.5 -0.5 -0.05 0.5 0.5 0.05 80 200 255 255 --colltree"
    "zorv_view_ball|ball @ 1 255 255 255 255"
    "zorv_breakable|tintbox @ -1.5 0 -0.5 1.5 2.5 0.5 160 120 80 255 --colltree")
set(zorv_gen)
foreach(row ${zorv_models})
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 n)
    list(GET parts 1 args)
    string(REPLACE "@" "${QV27_DEMO_GEN_DIR}/${n}.dff" args "${args}")
    separate_arguments(args UNIX_COMMAND "${args}")
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.dff
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND rwmodel ${args}
        DEPENDS rwmodel ${zorv_dir}/zorvath.txt ${zorv_dir}/deflector.txt
        COMMENT "Writing Zorvath's model ${n}.dff")
    list(APPEND zorv_gen ${QV27_DEMO_GEN_DIR}/${n}.dff)
endforeach()

# Textures, small: the porthole's picture (replaced by the boss's view while he looks), the
# particle strip of three 64-pixel cells, the beam and the burn mark (the boss meter's title:
# meter.cmake).
set(zorv_textures
    "porthole_big_2|checker @ porthole_big_2 16 4 40 60 80 60 90 120 RGB565"
    "zorv_particles|checker @ zorv_particles 256 64 255 200 80 255 120 40 CMPR"
    "zorv_beam|band @ zorv_beam 32"
    "zorv_burn|round @ zorv_burn 32 40 30 20")
foreach(row ${zorv_textures})
    string(REPLACE "|" ";" parts "${row}")
    list(GET parts 0 n)
    list(GET parts 1 args)
    string(REPLACE "@" "${QV27_DEMO_GEN_DIR}/${n}.rwtx" args "${args}")
    separate_arguments(args UNIX_COMMAND "${args}")
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.rwtx
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND rwmodel ${args}
        DEPENDS rwmodel
        COMMENT "Writing Zorvath's texture ${n}.rwtx")
    list(APPEND zorv_gen ${QV27_DEMO_GEN_DIR}/${n}.rwtx)
endforeach()

add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/zorvath.atbl
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/zorvath.txt
            ${QV27_DEMO_GEN_DIR}/zorvath.atbl
    DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/zorvath.txt
    COMMENT "Writing animation table zorvath.atbl")
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/zorvath_offsets.bin
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND offtable ${zorv_dir}/offsets.txt ${QV27_DEMO_GEN_DIR}/zorvath_offsets.bin
    DEPENDS offtable ${zorv_dir}/offsets.txt
    COMMENT "Writing Zorvath's offset tables")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${zorv_gen} ${QV27_DEMO_GEN_DIR}/zorvath.atbl
     ${QV27_DEMO_GEN_DIR}/zorvath_offsets.bin)

# The third stage's cutscene animates him with his taunt.
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/boss_zorvath_tran.ctoc APPEND
    DEPENDS ${QV27_DEMO_GEN_DIR}/zorvath_taunt.skb)
