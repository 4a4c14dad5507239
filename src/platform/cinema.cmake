# The film share (Samba user shares) and the film player (Qt Multimedia):
# the platform layers of the online cinema, included from src/.
# GLOBAL: the tests link the player too.
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia MultimediaWidgets GLOBAL)
add_library(teacher_share STATIC ${CMAKE_CURRENT_LIST_DIR}/share/SambaUserShares.cpp)
target_link_libraries(teacher_share PUBLIC teacher_base Qt6::Core)
add_library(teacher_media STATIC ${CMAKE_CURRENT_LIST_DIR}/media/QtMediaPlayer.cpp)
target_link_libraries(teacher_media PUBLIC teacher_base Qt6::Widgets Qt6::Multimedia Qt6::MultimediaWidgets)
# At run time: the share tool and server, the player's codecs, and the disc
# player behind EMovie/Vcdplay.
set_property(GLOBAL APPEND PROPERTY TEACHER_DEB_DEPENDS "samba")
set_property(GLOBAL APPEND PROPERTY TEACHER_DEB_DEPENDS "gstreamer1.0-plugins-good")
set_property(GLOBAL APPEND PROPERTY TEACHER_DEB_DEPENDS "gstreamer1.0-libav")
set_property(GLOBAL APPEND PROPERTY TEACHER_DEB_DEPENDS "vlc | totem | mpv | celluloid")
