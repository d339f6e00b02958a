# The platforms' corner's models (packs/DM01/platforms.txt), written by rwmodel at their own
# sizes with the crate's checker texture, tinted, and collision trees over their triangles:
# the breakaway and the lift (2 by 2, top at y 0, like the moves' course's platform; the lift's
# cracked look a little smaller, thinner and darker), the see-saw's plank (6 long along x, 2
# wide, top at y 0), the turnstile's blade (4 wide, 1.6 high, standing on its base) and the
# pendulum's bob (a 0.8 cube round its origin).
set(platforms_gen
    ${QV27_DEMO_GEN_DIR}/plat_breakaway.dff
    ${QV27_DEMO_GEN_DIR}/plat_lift.dff
    ${QV27_DEMO_GEN_DIR}/plat_lift_cracked.dff
    ${QV27_DEMO_GEN_DIR}/plat_seesaw.dff
    ${QV27_DEMO_GEN_DIR}/plat_paddle.dff
    ${QV27_DEMO_GEN_DIR}/plat_bob.dff)
add_custom_command(OUTPUT ${platforms_gen}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_breakaway.dff -1 -0.3 -1 1 0 1
            240 120 90 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_lift.dff -1 -0.3 -1 1 0 1
            120 200 240 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_lift_cracked.dff -0.95 -0.22 -0.95 0.95 0 0.95
            150 80 60 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_seesaw.dff -3 -0.3 -1 3 0 1
            200 230 120 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_paddle.dff -2 0 -0.15 2 1.6 0.15
            230 140 230 255 crate_wood --colltree
    COMMAND rwmodel litbox ${QV27_DEMO_GEN_DIR}/plat_bob.dff -0.4 -0.4 -0.4 0.4 0.4 0.4
            250 250 250 255 crate_wood --colltree
    DEPENDS rwmodel
    COMMENT "Writing the platforms' corner's models")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${platforms_gen})
