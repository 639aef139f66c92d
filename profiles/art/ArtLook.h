#pragma once
// The colours and the font the profile pictures share with the main window's look.
#include <QColor>
#include <QFont>

namespace clipmoth::profiles::art {

namespace colour {
inline constexpr QRgb kSurface = 0xffeef1f5;
inline constexpr QRgb kCard = 0xffffffff;
inline constexpr QRgb kCardLine = 0xffd5dce5;
inline constexpr QRgb kText = 0xff1d2733;
inline constexpr QRgb kTextMuted = 0xff5d6b7a;
inline constexpr QRgb kAccent = 0xff1f74c0;
inline constexpr QRgb kAccentDark = 0xff145f99;
inline constexpr QRgb kAccentSoft = 0xffe3eefa;
} // namespace colour

inline QColor qc(QRgb rgb) {
    return QColor::fromRgba(rgb);
}

inline QFont artFont(int pixelSize, QFont::Weight weight = QFont::Normal) {
    QFont f(QStringLiteral("Liberation Sans"));
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferVerticalHinting);
    return f;
}

} // namespace clipmoth::profiles::art
