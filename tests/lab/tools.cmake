add_executable(lab_tools_test ${CMAKE_CURRENT_LIST_DIR}/LabToolsTest.cpp)
target_link_libraries(lab_tools_test PRIVATE teacher_class_tools teacher_lab_support teacher_test_support
  Qt6::Test GTest::gtest GTest::gtest_main)
add_dependencies(lab_tools_test student-sim)
add_test(NAME lab_tools_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-lab.sh 4 $<TARGET_FILE:lab_tools_test>)
set_tests_properties(lab_tools_test PROPERTIES LABELS lab SKIP_RETURN_CODE 77
  ENVIRONMENT "LAB_SIM=$<TARGET_FILE:student-sim>;QT_QPA_PLATFORM=offscreen")

add_library(teacher_lab_samba STATIC ${CMAKE_CURRENT_LIST_DIR}/PrivateSamba.cpp)
target_link_libraries(teacher_lab_samba PUBLIC Qt6::Core Qt6::Network)
target_include_directories(teacher_lab_samba PUBLIC ${CMAKE_CURRENT_LIST_DIR})
add_executable(lab_cinema_test ${CMAKE_CURRENT_LIST_DIR}/LabCinemaTest.cpp)
target_link_libraries(lab_cinema_test PRIVATE teacher_class_tools teacher_share teacher_lab_samba teacher_lab_support
  teacher_test_support GTest::gtest GTest::gtest_main)
add_dependencies(lab_cinema_test student-sim)
add_test(NAME lab_cinema_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/run-lab.sh 4 $<TARGET_FILE:lab_cinema_test>)
set_tests_properties(lab_cinema_test PROPERTIES LABELS lab SKIP_RETURN_CODE 77
  ENVIRONMENT "LAB_SIM=$<TARGET_FILE:student-sim>;QT_QPA_PLATFORM=offscreen")

# The headless driver of bench/lab-tools.sh (not a test: it prints figures).
add_executable(lab_tools_bench ${CMAKE_CURRENT_LIST_DIR}/LabToolsBench.cpp)
target_link_libraries(lab_tools_bench PRIVATE teacher_class_tools teacher_share teacher_lab_samba teacher_lab_support
  teacher_test_support)
add_dependencies(lab_tools_bench student-sim)
