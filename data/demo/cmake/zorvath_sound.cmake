# Zorvath's sounds: sounds/zorvath/zorvath.txt becomes the sound-info asset
# $GEN/zorvath.sndi, which his scene's pack takes in through packs/zorvath/sounds.txt
# together with his 34 sound groups.
set(zorvath_snd_desc ${CMAKE_CURRENT_LIST_DIR}/../sounds/zorvath/zorvath.txt)
add_custom_command(OUTPUT ${QV27_DEMO_GEN_DIR}/zorvath.sndi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${QV27_DEMO_GEN_DIR}
    COMMAND sndsynth ${zorvath_snd_desc} ${QV27_DEMO_GEN_DIR}/zorvath.sndi
    DEPENDS sndsynth ${zorvath_snd_desc}
    COMMENT "Synthesising Zorvath's sounds zorvath.sndi")
list(APPEND QV27_DEMO_GEN_OUTPUTS ${QV27_DEMO_GEN_DIR}/zorvath.sndi)
