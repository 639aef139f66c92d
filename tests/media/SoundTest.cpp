// The completion sound through SDL2: the disk driver writes what reaches the "device" to a file,
// so the test hears exactly what a speaker would get.
#include "media/Sound.h"
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using clipmoth::media::SoundPlayer;

const std::string kWav = std::string(CLIPMOTH_PROGRAM_DIR) + "/Complete.wav";

TEST(SoundTest, ShippedSoundReachesTheDevice) {
    fs::path dir = fs::temp_directory_path() / ("sound-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path out = dir / "device.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    {
        SoundPlayer player;
        ASSERT_TRUE(player.play(kWav).ok());
        EXPECT_TRUE(player.audible());
        // play() returns at once; the device drains the sound on SDL's thread.
        for (int i = 0; i < 100 && fs::file_size(out) < 100000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // 0.9 s of 44.1 kHz 16-bit stereo, and not silence.
    std::ifstream in(out, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GE(bytes.size(), 100000u);
    bool loud = false;
    for (size_t i = 0; i + 1 < bytes.size() && !loud; i += 2)
        loud = std::abs(static_cast<int16_t>((bytes[i] & 0xff) | (bytes[i + 1] << 8))) > 5000;
    EXPECT_TRUE(loud);
    fs::remove_all(dir);
}

TEST(SoundTest, NoSoundDeviceIsSilentNotAnError) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    SoundPlayer player;
    EXPECT_TRUE(player.play(kWav).ok());
    EXPECT_FALSE(player.audible());
}

// A running sound device must leave termination to the process: `kill` ends the program.
TEST(SoundTest, TerminationSignalsKeepTheirDefaultAction) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    for (int sig : {SIGTERM, SIGINT})
        std::signal(sig, SIG_DFL); // as a program started from a desktop has them
    SoundPlayer player;
    ASSERT_TRUE(player.play(kWav).ok());
    for (int sig : {SIGTERM, SIGINT}) {
        struct sigaction now {};
        ASSERT_EQ(::sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << "signal " << sig;
    }
}

TEST(SoundTest, UnreadableFileIsAnError) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundPlayer player;
    auto r = player.play("/nonexistent/Complete.wav");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().message.find("/nonexistent/Complete.wav"), std::string::npos);
}

} // namespace
