// The client's own config.ini settings: sensitivity with its range, and key bindings by SDL key
// name with the default kept (and said) for a name no key has.
#include <gtest/gtest.h>

#include <string>

#include "client/game/settings.h"
#include "client/platform/keycodes.h"
#include "tests/support/tempfolder.h"

namespace {

// Each test hands read an ini text, which goes into a temporary folder's config.ini and comes back
// parsed. The parser's remarks gather in messages, which read empties first, so a test sees only
// the remarks of its latest read.
class SettingsTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no case parses a folder that could
    // not be made.
    void SetUp() override { ASSERT_TRUE(folder.ok()); }
    ClientSettings read(const std::string& ini) {
        folder.write("config.ini", ini);
        // A new object for each read, so a setting the text leaves out shows its default and not
        // the value of the case before.
        ClientSettings s;
        messages.clear();
        readclientsettings(folder.path().c_str(), s, messages);
        return s;
    }
    TempFolder folder{"clientsettings"};
    std::string messages;
};

TEST_F(SettingsTest, SensitivityDefaultRangeAndBadValues) {
    struct Case { const char* ini; float sensitivity; const char* message; };
    const Case cases[] = {
        {"name x\n", 1.0f, ""},
        {"sensitivity 2.5\n", 2.5f, ""},
        {"sensitivity 0.05\n", 0.05f, ""},
        {"sensitivity 0.01\n", 0.05f, "sensitivity 0.01 is outside 0.05 to 10; 0.05 used"},
        {"sensitivity 40\n", 10.0f, "sensitivity 40 is outside 0.05 to 10; 10 used"},
        {"sensitivity fast\n", 1.0f, "sensitivity \"fast\" is not a number; 1 kept"},
        {"sensitivity 2x\n", 1.0f, "is not a number"},
    };
    for (const Case& c : cases) {
        ClientSettings s = read(c.ini);
        EXPECT_FLOAT_EQ(s.sensitivity, c.sensitivity) << c.ini;
        // The listed message may be just a part of what is said. An empty one demands silence and
        // needs its own branch, since a search for an empty string succeeds in any text.
        if (*c.message) EXPECT_NE(messages.find(c.message), std::string::npos) << c.ini << messages;
        else EXPECT_EQ(messages, "") << c.ini;
    }
}

TEST_F(SettingsTest, KeyBindingsBySdlNameWithDefaultsKept) {
    ClientSettings defaults;
    EXPECT_EQ(defaults.bindings.key[ACT_FORWARD], KEY_W);
    EXPECT_EQ(defaults.bindings.key[ACT_CROUCH], KEY_LCTRL);
    EXPECT_EQ(defaults.bindings.key[ACT_SCREENSHOT], KEY_F12);
    for (int a = 0; a < ACTION_COUNT; a++) {
        EXPECT_LE(std::string(bindingsetting(a)).size(), 15u) << bindingsetting(a);
        EXPECT_EQ(defaults.bindings.rebound[a], 0);
    }

    // Right Ctrl has a space inside and spaces after it: the name runs to the end of the line,
    // without the padding.
    ClientSettings s = read("key_forward Up\n"
                            "key_jump   Right Ctrl  \n"
                            "key_crouch c\n"
                            "key_sneak Nothing Here\n"
                            "key_screenshot F11\n"
                            "key_reload\n");
    EXPECT_EQ(s.bindings.key[ACT_FORWARD], KEY_UP);
    EXPECT_EQ(s.bindings.key[ACT_JUMP], KEY_RCTRL);
    EXPECT_EQ(s.bindings.key[ACT_CROUCH], KEY_C);  // names are case-blind
    EXPECT_EQ(s.bindings.key[ACT_SCREENSHOT], KEY_F11);
    EXPECT_EQ(s.bindings.rebound[ACT_FORWARD], 1);
    EXPECT_EQ(s.bindings.key[ACT_SNEAK], KEY_LSHIFT);
    // An unknown name leaves the rebound mark at 0 too, as if the line were absent.
    EXPECT_EQ(s.bindings.rebound[ACT_SNEAK], 0);
    EXPECT_EQ(s.bindings.key[ACT_RELOAD], KEY_R);  // a key without a value is no setting
    // Comparing the whole text also shows that the valid bindings and the bare key_reload say
    // nothing.
    EXPECT_EQ(messages, "config.ini: key_sneak: no key is named \"Nothing Here\"; Left Shift kept\n");
}

}  // namespace
