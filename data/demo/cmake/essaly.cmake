# The hint-giver's screen (packs/HG01/essaly.txt), two planes standing before her face: the
# picture layer, a dark blue screen, and the static, a pale grey plane just in front of it.
# While nobody talks to her the two flicker in turn; when she speaks the picture layer goes
# and the static fades away to show her face behind. And the lip-sync curve of her voice
# line (tables/essaly_jaw.txt).
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/essaly_picture.dff
                          ${QV27_DEMO_GEN_DIR}/essaly_static.dff
                          ${QV27_DEMO_GEN_DIR}/essaly.jaw
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel box ${QV27_DEMO_GEN_DIR}/essaly_picture.dff -0.5 0.6 0.3 0.5 1.4 0.32
            40 50 110 255
    COMMAND rwmodel box ${QV27_DEMO_GEN_DIR}/essaly_static.dff -0.5 0.6 0.34 0.5 1.4 0.36
            215 215 225 255
    COMMAND jawdata ${CMAKE_CURRENT_LIST_DIR}/../tables/essaly_jaw.txt
            ${QV27_DEMO_GEN_DIR}/essaly.jaw
    DEPENDS rwmodel jawdata ${CMAKE_CURRENT_LIST_DIR}/../tables/essaly_jaw.txt
    COMMENT "Writing the hint-giver's screen and lip-sync curve")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/essaly_picture.dff
     ${QV27_DEMO_GEN_DIR}/essaly_static.dff ${QV27_DEMO_GEN_DIR}/essaly.jaw)
