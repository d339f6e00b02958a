# The moves' course (packs/DM01/moves.txt), written by rwmodel at their own sizes, so that no
# entity scale stretches their collision: the block with a ledge (6 wide, 2.8 high, 2 deep,
# standing on its base), the slide track (a quad 2.5 wide and 6.63 long at y 0 whose
# texture runs v from its -z end to its +z end, and nothing else: no side face under the
# slider's search to point another way), the ridden
# platform (2 by 2, top at y 0) and the springboard (1.6 by 1.6, top at y 0), all with the
# crate's checker texture, tinted, and collision trees over their triangles.
set(moves_gen
    ${QV27_DEMO_GEN_DIR}/moves_block.dff
    ${QV27_DEMO_GEN_DIR}/moves_track.dff
    ${QV27_DEMO_GEN_DIR}/moves_platform.dff
    ${QV27_DEMO_GEN_DIR}/moves_spring.dff)
add_custom_command(OUTPUT ${moves_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/moves_block.dff -3 0 -1 3 2.8 1 225 210 185 255
            crate_wood --colltree
    COMMAND rwmodel chute ${QV27_DEMO_GEN_DIR}/moves_track.dff 1.25 3.315 150 200 255 255 crate_wood
            --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/moves_platform.dff -1 -0.3 -1 1 0 1 255 190 120 255
            crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/moves_spring.dff -0.8 -0.2 -0.8 0.8 0 0.8
            130 255 140 255 crate_wood --colltree
    DEPENDS rwmodel
    COMMENT "Writing the moves' course")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${moves_gen})
