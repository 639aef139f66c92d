/*
 * Holds the constant table that ties each effect's name and range to its fields in EffectValues
 * and in the item, so callers can loop over settings or find one by name.
 */
#include "edit/EffectTable.h"

#include "common/TextFormat.h"

namespace clipmoth::edit {

namespace {

using sources::ItemEffects;

// A row's position is the index EditSession::setEffect() and effect() take, so reordering rows
// changes which effect an index means.
const EffectSetting kSettings[] = {
    {"brightness", -255, 255, &EffectValues::brightness, &ItemEffects::brightness},
    {"contrast", -255, 255, &EffectValues::contrast, &ItemEffects::contrast},
    {"saturation", -255, 255, &EffectValues::saturation, &ItemEffects::saturation},
    {"mosaic", 0, 30, &EffectValues::mosaic, &ItemEffects::mosaic},
    {"blur", 0, 10, &EffectValues::blur, &ItemEffects::blur},
    {"sharpen", 0, 10, &EffectValues::sharpen, &ItemEffects::sharpen},
    {"emboss", 0, 10, &EffectValues::emboss, &ItemEffects::emboss},
    {"noise", 0, 255, &EffectValues::noise, &ItemEffects::noise},
    {"oldFilm", 0, 30, &EffectValues::oldFilm, &ItemEffects::oldFilm},
    {"red", -255, 255, &EffectValues::red, &ItemEffects::red},
    {"green", -255, 255, &EffectValues::green, &ItemEffects::green},
    {"blue", -255, 255, &EffectValues::blue, &ItemEffects::blue},
};

} // namespace

std::span<const EffectSetting> EffectSettings() {
    return kSettings;
}

const EffectSetting* FindEffectSetting(const std::string& name) {
    const std::string wanted = ToLower(name);
    // Both sides are lowered, so "OLDFILM" finds "oldFilm"; the pointer returned stays valid
    // because the table is static.
    for (const auto& s : kSettings)
        if (ToLower(s.name) == wanted) return &s;
    return nullptr;
}

} // namespace clipmoth::edit
