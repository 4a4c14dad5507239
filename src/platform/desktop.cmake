# Desktop facts and system-wide input: single-instance lock, computer name,
# the display check before start-up, global hot keys and the pointer watcher
# (X11), with fakes for tests.
add_library(teacher_desktop STATIC
  SingleInstance.cpp LocalComputerName.cpp PointerMessage.cpp FakeMouseHook.cpp FakeHotKeys.cpp
  x11/X11DisplayCheck.cpp x11/X11HotKeys.cpp x11/X11PointerHook.cpp x11/X11WindowTitles.cpp HotKeys.h MouseHook.h
  x11/X11InputInjector.cpp InputInjector.h FakeInputInjector.h)
target_link_libraries(teacher_desktop PUBLIC teacher_platform Qt6::Gui PRIVATE PkgConfig::X11LIBS)
