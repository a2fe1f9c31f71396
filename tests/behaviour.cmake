# Behaviour tests of the whole program on the headless backend: start-up and the language switch,
# the sticker, the options dialog and the about box, each driven as a person would.
add_executable(behaviour_tests
  program/accessible_test.cpp
  program/file_faults_test.cpp
  program/hand_over_test.cpp
  program/main_sub_test.cpp
  program/state_test.cpp
  sticker/clock_frm_test.cpp
  sticker/keyboard_test.cpp
  options/opt_frm_test.cpp
  about/about_frm_test.cpp
)
target_include_directories(behaviour_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${PROJECT_BINARY_DIR}/src/generated)
target_link_libraries(behaviour_tests PRIVATE morvane_behaviour_fixture GTest::gtest_main
                      morvane_warnings morvane_sanitizers)
gtest_discover_tests(behaviour_tests TEST_PREFIX "behaviour." DISCOVERY_TIMEOUT 60)
