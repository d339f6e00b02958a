# The bowl lane's floor decal (packs/BW01/lane.txt): "bowling_lane", the picture as text
# data/demo/decals/bowling_lane.txt that rwmodel picture writes: a strip of wooden boards
# with dark gutters, a foul line near its foot and three red chevrons pointing up it, clear
# all round (the decal's projection repeats its edge texels beyond the square).
set(lane_pic ${CMAKE_CURRENT_LIST_DIR}/../decals/bowling_lane.txt)
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/bowling_lane.rwtx
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND rwmodel picture ${QV27_DEMO_GEN_DIR}/bowling_lane.rwtx bowling_lane ${lane_pic}
    DEPENDS rwmodel ${lane_pic}
    COMMENT "Writing the bowl lane's decal")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/bowling_lane.rwtx)
