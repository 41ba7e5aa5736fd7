# Pure code shared by the windows: text rules, the settings file, the listing classifier. No Qt.
