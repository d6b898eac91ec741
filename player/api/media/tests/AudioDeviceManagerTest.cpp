// The audio output device choice this player does not offer: no manager,
// fixed answers, and the reason strings of an output change.
#include <gtest/gtest.h>

#include "player/api/media/tests/SoundScriptSupport.h"

namespace tuvo {
namespace {

using testing::Lines;

TEST(AudioDeviceManagerScript, ThereIsNoManager) {
    Lines trace = testing::runSoundScript(
        "      trace(AudioDeviceManager.isSupported, AudioDeviceManager.getInstance(),"
        " AudioDeviceManager.audioDeviceManager);\n"
        "      var m:AudioDeviceManager = new AudioDeviceManager();\n"
        "      m.selectedDeviceIndex = 3;\n"
        "      trace(m.deviceNames, m.selectedDeviceIndex, m is EventDispatcher);\n"
        "      trace(AudioOutputChangeReason.USER_SELECTION, AudioOutputChangeReason.DEVICE_CHANGE);\n",
        "", 100);
    EXPECT_EQ(trace, (Lines{"false null null", "null 0 true", "userSelection deviceChange"}));
}

}  // namespace
}  // namespace tuvo
