/*
 * Checks the pictures of the profiles and the icons of the category pages for size, sharpness and
 * uniqueness. Pictures are compared through digests of their pixels: each digest goes into a map,
 * and a repeated one reveals two names that share a picture. The application object must exist
 * before anything is drawn.
 */
#include "profiles/art/ProfileArt.h"
#include "profiles/Format.h"

#include "tests/profiles/QtApp.h"

#include <QApplication>
#include <QCryptographicHash>
#include <gtest/gtest.h>

#include <map>

namespace clipmoth::profiles::art {
namespace {

using test_support::App;

// Hashes the pixel memory in place, without a copy. The device pixel ratio isn't part of the
// digest.
QByteArray digest(const QImage& im) {
    return QCryptographicHash::hash(
        QByteArrayView(reinterpret_cast<const char*>(im.constBits()), im.sizeInBytes()),
        QCryptographicHash::Sha1);
}

TEST(ProfileArt, EveryIconNameHasItsOwnPictureAtEveryRatio) {
    App();
    std::map<QByteArray, std::string> seen;
    for (const std::string& name : KnownIconNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(HasProfilePicture(name));
        EXPECT_FALSE(ProfileLabel(name).isEmpty());
        const QImage one = ProfilePicture(name, 1);
        ASSERT_EQ(one.size(), QSize(82, 107));
        const QImage two = ProfilePicture(name, 2);
        ASSERT_EQ(two.size(), QSize(164, 214));
        EXPECT_EQ(two.devicePixelRatio(), 2.0);
        // Rounded card: the corner is transparent, the middle opaque.
        EXPECT_EQ(qAlpha(two.pixel(0, 0)), 0);
        EXPECT_EQ(qAlpha(two.pixel(82, 100)), 255);
        // The picture above the label is drawn (not a white card), with detail at the full ratio:
        // a picture drawn at ratio 1 and scaled up would repeat every pixel in 2 x 2 blocks.
        int coloured = 0, mixedBlocks = 0;
        // Steps of 2 visit each 2 by 2 block of the area once, 75 rows by 74 columns or 5550
        // blocks. A picture scaled up from ratio 1 would give no mixed block at all.
        for (int y = 10; y < 160; y += 2)
            for (int x = 8; x < 156; x += 2) {
                const QRgb a = two.pixel(x, y);
                if (qRed(a) < 200 || qGreen(a) < 200 || qBlue(a) < 200) ++coloured;
                if (a != two.pixel(x + 1, y) || a != two.pixel(x, y + 1)) ++mixedBlocks;
            }
        EXPECT_GT(coloured, 800);
        EXPECT_GT(mixedBlocks, 150);
        // emplace keeps the earlier entry on a repeat, so the message can name the picture that
        // came first.
        const auto [it, fresh] = seen.emplace(digest(two), name);
        EXPECT_TRUE(fresh) << "same picture as " << it->second;
    }
}

TEST(ProfileArt, UnknownNamesHaveNoPicture) {
    App();
    for (const char* name : {"", "NOKIA", "lumia920", "MP4 "}) {
        EXPECT_FALSE(HasProfilePicture(name)) << name;
        EXPECT_TRUE(ProfilePicture(name, 1).isNull()) << name;
    }
}

TEST(ProfileArt, EveryPageHasItsOwnCategoryIcon) {
    App();
    std::map<QByteArray, int> seen;
    for (int c = 0; c < kCategoryCount; ++c) {
        const QImage icon = CategoryIcon(c, 2);
        ASSERT_EQ(icon.size(), QSize(32, 32)) << c;
        EXPECT_EQ(icon.devicePixelRatio(), 2.0);
        EXPECT_TRUE(seen.emplace(digest(icon), c).second) << c << " looks like " << seen[digest(icon)];
    }
    // The indexes just outside either end of the range give a null image.
    EXPECT_TRUE(CategoryIcon(-1, 1).isNull());
    EXPECT_TRUE(CategoryIcon(kCategoryCount, 1).isNull());
}

} // namespace
} // namespace clipmoth::profiles::art
