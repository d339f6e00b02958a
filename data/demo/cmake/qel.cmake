# The second character's first costume (packs/PLP1.txt), written by rwmodel: the skinned
# figure in his own colours (green cloth, pale skin), posed by his animations (the PLPX pack's
# table). The thrown objects of DM02 (packs/DM02/throw.txt): the fruit, a small orange ball,
# and the wooden crate, a box of the crate's brown.
set(qel_gen
    ${QV27_DEMO_GEN_DIR}/qel_body.dff
    ${QV27_DEMO_GEN_DIR}/fruit_throw.dff
    ${QV27_DEMO_GEN_DIR}/crate_wood.dff)
add_custom_command(OUTPUT ${qel_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel figure ${QV27_DEMO_GEN_DIR}/qel_body.dff 40 170 60 240 220 190
    COMMAND rwmodel ball ${QV27_DEMO_GEN_DIR}/fruit_throw.dff 0.3 250 140 30 255
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/crate_wood.dff -0.35 0 -0.35 0.35 0.7 0.35 170 110 60 255
    DEPENDS rwmodel
    COMMENT "Writing the second character's and the thrown objects' models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${qel_gen})
