#pragma once
// The twelve picture effects by name, with the range of each setting: one table for the edit
// dialog's sliders and the command-line tool's flags.
// Thread: any (constant data).
#include "edit/Effects.h"
#include "sources/DVDItem.h"

#include <cstdint>
#include <span>
#include <string>

namespace clipmoth::edit {

struct EffectSetting {
    const char* name; // the item field's name ("brightness", "oldFilm", ...)
    int lo, hi;       // the setting's range; 0 switches the effect off
    int32_t EffectValues::*value;
    int32_t sources::ItemEffects::*itemField; // within the item's effects record
};

// In the effect chain's order of the item's fields.
std::span<const EffectSetting> EffectSettings();
// The setting with this name (letter case ignored), or null.
const EffectSetting* FindEffectSetting(const std::string& name);

} // namespace clipmoth::edit
