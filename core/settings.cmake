# Settings file, INI text and command line (core, no Qt).
target_sources(tarvos_core PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ini_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program_places.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp)
if(BUILD_TESTING)
  tarvos_add_gtest(core_settings_test
    ${CMAKE_CURRENT_LIST_DIR}/tests/ini_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/program_places_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/command_line_test.cpp)
endif()
