#include "edit/EffectTable.h"

#include "common/TextFormat.h"

namespace clipmoth::edit {

namespace {

using sources::TDVDItem;

const EffectSetting kSettings[] = {
    {"brightness", -255, 255, &EffectValues::brightness, &TDVDItem::brightness},
    {"contrast", -255, 255, &EffectValues::contrast, &TDVDItem::contrast},
    {"saturation", -255, 255, &EffectValues::saturation, &TDVDItem::saturation},
    {"mosaic", 0, 30, &EffectValues::mosaic, &TDVDItem::mosaic},
    {"blur", 0, 10, &EffectValues::blur, &TDVDItem::blur},
    {"sharpen", 0, 10, &EffectValues::sharpen, &TDVDItem::sharpen},
    {"emboss", 0, 10, &EffectValues::emboss, &TDVDItem::emboss},
    {"noise", 0, 255, &EffectValues::noise, &TDVDItem::noise},
    {"oldFilm", 0, 30, &EffectValues::oldFilm, &TDVDItem::oldFilm},
    {"red", -255, 255, &EffectValues::red, &TDVDItem::red},
    {"green", -255, 255, &EffectValues::green, &TDVDItem::green},
    {"blue", -255, 255, &EffectValues::blue, &TDVDItem::blue},
};

} // namespace

std::span<const EffectSetting> EffectSettings() {
    return kSettings;
}

const EffectSetting* FindEffectSetting(const std::string& name) {
    const std::string wanted = ToLower(name);
    for (const auto& s : kSettings)
        if (ToLower(s.name) == wanted) return &s;
    return nullptr;
}

} // namespace clipmoth::edit
