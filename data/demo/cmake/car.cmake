# The drivable car (packs/PLY2.txt), written by rwmodel: the 32-bone car at its four damage
# levels (intact, dented, battered, burnt out), and the brake lights' glow, a soft white
# blob.
set(car_gen
    ${QV27_DEMO_GEN_DIR}/car0.dff
    ${QV27_DEMO_GEN_DIR}/car1.dff
    ${QV27_DEMO_GEN_DIR}/car2.dff
    ${QV27_DEMO_GEN_DIR}/car3.dff
    ${QV27_DEMO_GEN_DIR}/car_brake.rwtx)
add_custom_command(OUTPUT ${car_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel car ${QV27_DEMO_GEN_DIR}/car0.dff 0
    COMMAND rwmodel car ${QV27_DEMO_GEN_DIR}/car1.dff 1
    COMMAND rwmodel car ${QV27_DEMO_GEN_DIR}/car2.dff 2
    COMMAND rwmodel car ${QV27_DEMO_GEN_DIR}/car3.dff 3
    COMMAND rwmodel round ${QV27_DEMO_GEN_DIR}/car_brake.rwtx car_brake 16
    DEPENDS rwmodel
    COMMENT "Writing the car's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${car_gen})

# The car scene's level geometry (data/demo/level/DM03.txt), as the first scene's.
set(level3_desc ${CMAKE_CURRENT_LIST_DIR}/../level/DM03.txt)
set(level3_gen
    ${QV27_DEMO_GEN_DIR}/dm03_level_1.jsp
    ${QV27_DEMO_GEN_DIR}/dm03_level_2.jsp
    ${QV27_DEMO_GEN_DIR}/dm03_level_own.jsp)
add_custom_command(OUTPUT ${level3_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND jsplevel ${level3_desc} ${level3_gen}
    DEPENDS jsplevel ${level3_desc}
    COMMENT "Writing the car scene's level geometry")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${level3_gen})
