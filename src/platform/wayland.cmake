# Wayland sessions: the ScreenCast portal (Qt D-Bus) and its PipeWire
# stream, the pointer from the stream, no global hot keys.
add_library(teacher_wayland STATIC
  wayland/PipeWireScreen.cpp wayland/ScreenCastPortal.cpp wayland/PortalScreenGrabber.cpp
  wayland/PortalPointerHook.cpp wayland/PortalHotKeys.cpp wayland/NoGlobalHotKeys.h wayland/NoInputInjector.h)
target_link_libraries(teacher_wayland PUBLIC teacher_screen teacher_desktop Qt6::DBus PRIVATE PkgConfig::PIPEWIRE)
# The session's choice of backends, made once at start.
add_library(teacher_desktop_backends STATIC DesktopBackends.cpp)
target_link_libraries(teacher_desktop_backends PUBLIC teacher_wayland teacher_x11_screen teacher_desktop)
