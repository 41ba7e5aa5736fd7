#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include "tests/widgets/FakeFtp.h"
#include "tests/widgets/PlatformRecorder.h"

namespace quindo::testing {

// What every widget test over the scripted component shares: the platform
// recorder, in place before any window is made, and readings of the component's calls.
class ScriptedWidgetTest : public ::testing::Test {
protected:
    // Every call made of the scripted component, as it recorded them ("ChangeDirectory|pub").
    QStringList Calls() const;
    // The same with each listing, OpenListing to CloseListing, as the one word "list".
    QStringList Operations() const;

    // The next directory-name dialog gets this answer and "Aceptar", or is cancelled when it is empty.
    void Answer(const QString& typed);

    PlatformRecorder recorder;
    FakeFtp* ftp = nullptr;
};

}  // namespace quindo::testing
