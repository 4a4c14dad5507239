# Sound devices, the mixer and the Stereo Mix on a PulseAudio server (libpulse; the tests also use
# libpulse-simple).
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET GLOBAL libpulse-simple libpulse)
add_library(teacher_pulse STATIC pulse/PulseAudioDevices.cpp pulse/PulseMixer.cpp)
target_include_directories(teacher_pulse PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(teacher_pulse PRIVATE PkgConfig::PULSE)
