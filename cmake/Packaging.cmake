# The Debian package (cpack -G DEB, or the "package" target). Its Depends are
# what the console needs at run time: the shared libraries the installed
# programs link to (found by dpkg-shlibdeps), a Chinese font for the user
# interface, and whatever a feature adds with
#   set_property(GLOBAL APPEND PROPERTY TEACHER_DEB_DEPENDS "<debian package>")
# (the real programs behind the outside-program launchers, for instance).
# Build and test tools never appear there.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME teacher)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "teacher console developers")
set(CPACK_PACKAGE_CONTACT "teacher console developers <teacher@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "classroom console for a networked computer lab")
set(CPACK_PACKAGE_DESCRIPTION
  "From one window the teacher sees up to 100 student PCs as icons,\n"
  "connects to the StudentAgent on each, locks them, sends notices,\n"
  "broadcasts the teacher's screen and voice, watches and tutors\n"
  "students. The user interface is Simplified Chinese. Includes\n"
  "student-sim, a simulated class of StudentAgents for demonstrations.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
get_property(teacher_feature_depends GLOBAL PROPERTY TEACHER_DEB_DEPENDS)
list(JOIN teacher_feature_depends ", " teacher_feature_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
if(teacher_feature_depends)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${teacher_feature_depends}")
endif()
# The title's KaiTi face; the console falls back to the interface font without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-arphic-ukai")
include(CPack)
