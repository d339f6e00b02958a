# The cruise bubble's concert in DM01 (packs/DM01/cruise_notes.txt): the guitar amplifier (a
# dark box, its base on the ground) and a sheet of white notes (the particles tint
# them); the generic ball the note hazards stand on is blasts.cmake's.
set(cruisenotes_gen
    ${QV27_DEMO_GEN_DIR}/cruise_guitar_notes01.rwtx
    ${QV27_DEMO_GEN_DIR}/cruise_guitar_notes02.rwtx
    ${QV27_DEMO_GEN_DIR}/cruise_amp.dff)
add_custom_command(OUTPUT ${cruisenotes_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel note ${QV27_DEMO_GEN_DIR}/cruise_guitar_notes01.rwtx cruise_guitar_notes01 64
    COMMAND rwmodel note ${QV27_DEMO_GEN_DIR}/cruise_guitar_notes02.rwtx cruise_guitar_notes02 64
    COMMAND rwmodel tintbox ${QV27_DEMO_GEN_DIR}/cruise_amp.dff -0.3 0 -0.2 0.3 0.6 0.2
            45 40 40 255
    DEPENDS rwmodel
    COMMENT "Writing the cruise bubble's amplifier and notes")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${cruisenotes_gen})
