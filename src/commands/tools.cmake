# Remote command and process viewer, group discussion and the online cinema:
# one library beside the other classroom commands, included from src/.
add_library(teacher_class_tools STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ToolText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TYuanCf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProcessViewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RemoteCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TTaoLunf.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Discussion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cinema/CinemaShare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cinema/TTmovieF.cpp
  ${CMAKE_CURRENT_LIST_DIR}/cinema/Cinema.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ClassroomTools.cpp)
target_link_libraries(teacher_class_tools PUBLIC teacher_protocol teacher_roster teacher_platform teacher_base
  Qt6::Widgets)
