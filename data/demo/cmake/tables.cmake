# The demo's animation tables, lip-sync curves and morph-target face: tables/*.txt become
# $GEN/NAME.atbl (animtable) except jaw.txt, which becomes $GEN/jaw.jaw (jawdata); the face
# model comes from rwmodel, its targets and sequence from face/ (morphseq). Each enemy kind
# of the demo scenes has a table of its own (turrets: packs/TU01, friendly characters: packs/HG01,
# slammer and fogger: packs/SF01, critters and the rurade-z-azod: packs/CJ01).
set(tables_gen)
foreach(n figure face vq car qel cb robot robotwalk blob spinner zapper quorvin flinger popper
        turbarrel turturner turpopup turspiral essaly quib slammer fogger critter jelly bucketjelly
        buckotron)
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
