# The models of the lights' corner (packs/DM01/lights-scene.txt), lit by the scene's light
# kit: the disco floor's three tile looks (1.1 square, 0.07 thick, their tops 0.01 above
# their origin), the post (a pole 1 high hanging from its origin) and the lamp head on it
# that carries the spotlight (a block round its origin, where the light sits).
set(lightsscene_gen
    ${QV27_DEMO_GEN_DIR}/disco_off.dff
    ${QV27_DEMO_GEN_DIR}/disco_transition.dff
    ${QV27_DEMO_GEN_DIR}/disco_on.dff
    ${QV27_DEMO_GEN_DIR}/lights_post.dff
    ${QV27_DEMO_GEN_DIR}/lights_head.dff)
add_custom_command(OUTPUT ${lightsscene_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/disco_off.dff -0.55 -0.06 -0.55 0.55 0.01 0.55
            70 75 110 255 --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/disco_transition.dff -0.55 -0.06 -0.55 0.55 0.01 0.55
            250 200 60 255 --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/disco_on.dff -0.55 -0.06 -0.55 0.55 0.01 0.55
            250 70 210 255 --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/lights_post.dff -0.08 -1.0 -0.08 0.08 0 0.08
            150 150 170 255 --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/lights_head.dff -0.16 -0.13 -0.2 0.16 0.13 0.18
            90 90 110 255 --colltree
    DEPENDS rwmodel
    COMMENT "Writing the lights' corner's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${lightsscene_gen})
