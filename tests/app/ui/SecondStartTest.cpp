/*
 * Runs the built program as two child processes that share one environment. The socket in their
 * private runtime folder shows when the first copy is listening, and only then is the second
 * started with a clip. The first copy is ended after the checks, as it has to outlive the second.
 */
#include "tests/support/TestMedia.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <filesystem>

namespace clipmoth {
namespace {

// The program itself, twice: the second start hands its files to the first and ends with 0,
// while the first keeps running.
TEST(SecondStart, EndsAtOnceWithZeroWhileTheFirstCopyRuns) {
    test::TempDir dir;
    ASSERT_TRUE(test::MakeClip(dir.file("clip.mp4"), 1.0));
    const QString runtime = QString::fromStdString(dir.file("run"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Keeps the pair away from a copy already running in the user's session, which has its socket
    // elsewhere.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    std::filesystem::create_directory(dir.file("run"));
    std::filesystem::permissions(dir.file("run"), std::filesystem::perms::owner_all);
    const QString program = QString::fromStdString(test::ProgramDir() + "clipmoth");

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(5000));
    // The first copy is listening once its socket exists.
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(runtime + QStringLiteral("/Vantrel Disclark.socket")) && t.elapsed() < 20000)
        first.waitForFinished(100);
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(program, {QString::fromStdString(dir.file("clip.mp4"))});
    // The time limit is part of the check: a second copy that opened its own window would not end
    // by itself.
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // Asks first, then forces the end after 5 s.
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

} // namespace
} // namespace clipmoth
