#include "app/core/SingleInstance.h"
#include "tests/support/TestMedia.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace clipmoth::app {
namespace {

QString peerPath() {
    return QString::fromStdString(test::ProgramDir() + "../tests/single_instance_peer");
}

std::unique_ptr<QProcess> startPrimary(const QString& folder) {
    auto p = std::make_unique<QProcess>();
    p->start(peerPath(), {folder});
    EXPECT_TRUE(p->waitForStarted(5000));
    EXPECT_TRUE(p->waitForReadyRead(10000));
    EXPECT_EQ(p->readLine().trimmed(), "primary");
    return p;
}

QByteArray runSecondary(const QString& folder, const QStringList& files) {
    QProcess p;
    p.start(peerPath(), QStringList{folder} + files);
    EXPECT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
    return p.readAllStandardOutput().trimmed();
}

TEST(SingleInstance, ASecondCopyHandsItsFilesToTheFirstAndEnds) {
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path().string());
    auto primary = startPrimary(folder);

    EXPECT_EQ(runSecondary(folder, {}), "secondary handed");
    ASSERT_TRUE(primary->waitForReadyRead(5000));
    EXPECT_EQ(primary->readLine().trimmed(), "raise");

    EXPECT_EQ(runSecondary(folder, {"/videos/a b.mp4", "/videos/c.mkv"}), "secondary handed");
    ASSERT_TRUE(primary->waitForReadyRead(5000));
    EXPECT_EQ(primary->readLine().trimmed(), "raise /videos/a b.mp4|/videos/c.mkv");

    runSecondary(folder, {"/quit"});
    EXPECT_TRUE(primary->waitForFinished(5000));
    EXPECT_EQ(primary->exitCode(), 0);

    // The first copy has ended: the next one is first again.
    auto next = startPrimary(folder);
    next->kill();
    next->waitForFinished();

    // A copy that died holding the lock leaves it stale; the next start takes it over.
    auto again = startPrimary(folder);
    runSecondary(folder, {"/quit"});
    again->waitForFinished(5000);
}

TEST(SingleInstance, RequestsAreCheckedBeforeUse) {
    QStringList files;
    EXPECT_TRUE(ParseRaiseRequest(MakeRaiseRequest({"/a", "/b"}), files));
    EXPECT_EQ(files, (QStringList{"/a", "/b"}));
    EXPECT_FALSE(ParseRaiseRequest("raise\nrelative/path\n\n", files));
    EXPECT_FALSE(ParseRaiseRequest("hello\n\n", files));
    EXPECT_FALSE(ParseRaiseRequest("raise\n/a\n", files)); // not ended
    // A name that cannot travel in a line is left out rather than split.
    EXPECT_TRUE(ParseRaiseRequest(MakeRaiseRequest({"/a\nb", "/c"}), files));
    EXPECT_EQ(files, (QStringList{"/c"}));
}

} // namespace
} // namespace clipmoth::app
