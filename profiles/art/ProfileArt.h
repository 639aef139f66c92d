#pragma once
// The profile chooser's pictures, drawn by this code with QPainter: one 82 x 107 picture for every
// icon name the catalogue may use (phones as handsets of their kind with the model's name, file
// formats and web services as badges with their label), and the small category icons of the
// profile bar (ROOTPRO, one per chooser page).
//
// Every function takes the device pixel ratio of the screen the picture is shown on and returns a
// QImage of logical size x ratio pixels whose devicePixelRatio() is that ratio. Pictures are
// ARGB32 premultiplied with transparent corners.
// Thread: any thread with a QGuiApplication (text needs the font database); no state is kept.
#include <QImage>
#include <QSize>
#include <string>

namespace clipmoth::profiles::art {

inline constexpr QSize kPictureSize{82, 107};
inline constexpr QSize kCategoryIconSize{16, 16};

// True for the icon names that have a picture.
bool HasProfilePicture(const std::string& icon);
// The picture of a profile icon name; a null image for a name without one.
QImage ProfilePicture(const std::string& icon, qreal dpr);
// The label written under the picture ("Lumia 920", "MP4").
QString ProfileLabel(const std::string& icon);
// The icon of a chooser page 0..11 (0 "Recent"); a null image outside.
QImage CategoryIcon(int category, qreal dpr);

} // namespace clipmoth::profiles::art
