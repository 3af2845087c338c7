// The Settings tab's handles, which the refresh, the alert trigger and the settings file read and write.
#pragma once

#include "core/observable.h"

namespace tavrel {

class SecondsEntry;
class VoiceBox;
class VolumeSlider;

struct SettingsFrame {
    ObservableBool* bool_soundalert = nullptr;
    VoiceBox* voice_selected = nullptr;
    ObservableBool* bool_announce_start = nullptr;
    ObservableBool* bool_announce_pre = nullptr;
    SecondsEntry* entry_announce_pre = nullptr;
    VolumeSlider* volume_slider = nullptr;
};

} // namespace tavrel
