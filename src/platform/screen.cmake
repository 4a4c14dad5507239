# X11 screen capture and pointer image for the frame sender.
add_library(teacher_x11_screen STATIC x11/X11ScreenGrabber.cpp x11/X11CursorReader.cpp)
target_link_libraries(teacher_x11_screen PUBLIC teacher_screen teacher_base PRIVATE PkgConfig::X11LIBS)
