# Pure code shared by the windows: text rules, the settings file, the listing classifier. No Qt.
add_library(quindo_core STATIC
  ${PROJECT_SOURCE_DIR}/app/TextRules.cpp
  ${PROJECT_SOURCE_DIR}/app/Windows1252.cpp
  ${PROJECT_SOURCE_DIR}/connection/SettingsFile.cpp
  ${PROJECT_SOURCE_DIR}/panes/ListingClassifier.cpp
)
target_include_directories(quindo_core PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(quindo_core PROPERTIES AUTOMOC OFF AUTORCC OFF)
