# Table tests of the pure code (text rules, settings file, listing classifier).
