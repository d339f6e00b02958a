# The demo's animation tables, lip-sync curves and morph-target face: tables/*.txt become
# $GEN/NAME.atbl (animtable) except jaw.txt, which becomes $GEN/jaw.jaw (jawdata); the face
# model comes from rwmodel, its targets and sequence from face/ (morphseq).
set(tables_gen)
foreach(n figure face vq car qel cb robot robotwalk blob spinner zapper quorvin)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.atbl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
                ${QV27_DEMO_GEN_DIR}/${n}.atbl
        DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
        COMMENT "Writing animation table ${n}.atbl")
    list(APPEND tables_gen ${QV27_DEMO_GEN_DIR}/${n}.atbl)
endforeach()
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/jaw.jaw
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jawdata ${CMAKE_CURRENT_LIST_DIR}/../tables/jaw.txt ${QV27_DEMO_GEN_DIR}/jaw.jaw
    DEPENDS jawdata ${CMAKE_CURRENT_LIST_DIR}/../tables/jaw.txt
    COMMENT "Writing lip-sync curves jaw.jaw")
set(face_dir ${CMAKE_CURRENT_LIST_DIR}/../face)
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/face.dff ${QV27_DEMO_GEN_DIR}/face.mpht
                          ${QV27_DEMO_GEN_DIR}/face.qspm
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel face ${QV27_DEMO_GEN_DIR}/face.dff
    COMMAND morphseq targets ${face_dir}/DM01_FACE_TARGETS.txt ${QV27_DEMO_GEN_DIR}/face.mpht
    COMMAND morphseq seq ${face_dir}/DM01_FACE_SEQ.txt ${QV27_DEMO_GEN_DIR}/face.qspm
    DEPENDS rwmodel morphseq ${face_dir}/DM01_FACE_TARGETS.txt ${face_dir}/DM01_FACE_SEQ.txt
    COMMENT "Writing the demo's morph-target face")
list(APPEND tables_gen ${QV27_DEMO_GEN_DIR}/jaw.jaw ${QV27_DEMO_GEN_DIR}/face.dff
     ${QV27_DEMO_GEN_DIR}/face.mpht ${QV27_DEMO_GEN_DIR}/face.qspm)
list(APPEND QV27_DEMO_GEN_OUTPUTS ${tables_gen})
# The turrets' animation tables (packs/TU01/turrets.txt), one a kind.
foreach(n turbarrel turturner turpopup turspiral)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.atbl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
                ${QV27_DEMO_GEN_DIR}/${n}.atbl
        DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
        COMMENT "Writing animation table ${n}.atbl")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.atbl)
endforeach()
# The critters' and the rurade-z-azod's animation tables (packs/CJ01/critters.txt).
foreach(n critter jelly bucketjelly buckotron)
    add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/${n}.atbl
        COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
        COMMAND animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
                ${QV27_DEMO_GEN_DIR}/${n}.atbl
        DEPENDS animtable ${CMAKE_CURRENT_LIST_DIR}/../tables/${n}.txt
        COMMENT "Writing animation table ${n}.atbl")
    list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/${n}.atbl)
endforeach()
