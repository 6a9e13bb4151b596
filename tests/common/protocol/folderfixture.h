// A fresh temporary folder per test, removed with everything in it afterwards.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "tests/support/tempfolder.h"

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ok()); }

    // Writes text to the file name inside the folder and returns its path.
    std::string write(const std::string& name, const std::string& text) { return folder.write(name, text); }

    TempFolder folder{"brickmire-protocol"};
    const std::string dir = folder.path();
};
