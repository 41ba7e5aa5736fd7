# Table tests of the pure code (text rules, settings file, listing classifier).
foreach(test IN ITEMS app/TextRulesTest app/Windows1252Test connection/SettingsFileTest panes/ListingClassifierTest)
  get_filename_component(name ${test} NAME)
  add_executable(${name} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
  target_link_libraries(${name} PRIVATE quindo_core GTest::gtest_main)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF AUTORCC OFF)
  gtest_discover_tests(${name} PROPERTIES ENVIRONMENT "${QUINDO_TEST_ENV}")
endforeach()
