/*
 * Reads and writes the program's stored options, with a getter and setter for most keys. Getters
 * ask file() anew at each call and carry their own default; setters end in write(), which makes
 * the settings folder if needed and records the last error. ForProgram() chooses between two
 * layouts: portable, with everything beside the program, or the user's own config, video and
 * picture folders. That choice also decides which default output folders are offered.
 */
#include "settings/Settings.h"

#include "platform/ProgramFolder.h"
#include "platform/UserPlaces.h"

#include <unistd.h>

namespace clipmoth::app {
namespace {
// These are the section names as stored on disk; values saved under one spelling wouldn't be found
// under another.
const char* const kSetup = "Setup";
const char* const kProfiles = "ProFiles";
const char* const kLastClick = "LastClick";
} // namespace

Settings::Settings(std::string programFolder) : m_programFolder(std::move(programFolder)) {
    // File and folder names are appended directly, so the path must end in a slash: "/opt/app"
    // becomes "/opt/app/", and one that already has it stays as it is.
    if (m_programFolder.empty() || m_programFolder.back() != '/') m_programFolder += '/';
    // Starts out as the portable layout; InUserPlaces() replaces it.
    m_settingsFolder = m_programFolder;
}

Settings Settings::ForProgram(const std::string& programFolder) {
    Settings s(programFolder);
    const std::string own = s.filePath();
    // Its own file, and one it may write: a portable program, kept as it always worked.
    if (platform::FileExists(own) && ::access(own.c_str(), W_OK) == 0) return s;
    return InUserPlaces(programFolder);
}

Settings Settings::InUserPlaces(const std::string& programFolder) {
    Settings s(programFolder);
    // The program folder stays as given, since soundFile() still looks there. ConfigHome() and
    // UserFolder() must return paths ending in a slash, because names are joined on directly. No
    // folder is made at this point.
    s.m_settingsFolder = platform::ConfigHome() + "clipmoth/";
    s.m_userVideos = platform::UserFolder("VIDEOS", "Videos") + "Clipmoth/";
    s.m_userPictures = platform::UserFolder("PICTURES", "Pictures") + "Clipmoth/";
    return s;
}

// Outside the portable layout, asking for the default also creates the folder. The portable layout
// creates nothing: it uses OutputVideo if that is there and the program folder otherwise.
std::string Settings::videoOutputFolderDefault() const {
    if (!portable()) {
        platform::MakeFolders(m_userVideos);
        return m_userVideos;
    }
    std::string candidate = m_programFolder + "OutputVideo/";
    return platform::IsDirectory(candidate) ? candidate : m_programFolder;
}

// Follows the same rule as the video folder, with OutputPicture as the portable choice.
std::string Settings::pictureOutputFolderDefault() const {
    if (!portable()) {
        platform::MakeFolders(m_userPictures);
        return m_userPictures;
    }
    std::string candidate = m_programFolder + "OutputPicture/";
    return platform::IsDirectory(candidate) ? candidate : m_programFolder;
}

bool Settings::write(const std::string& section, const std::string& key, const std::string& value) {
    if (!portable()) platform::MakeFolders(m_settingsFolder); // the file is made by the first write
    // One object does the write and is then asked for its error, because each call to file() is a
    // fresh request. m_lastError is set after successes too, so it describes the latest write.
    auto f = file();
    bool ok = f.writeString(section, key, value);
    m_lastError = f.lastError();
    return ok;
}

bool Settings::writeInt(const std::string& section, const std::string& key, int64_t value) {
    return write(section, key, std::to_string(value));
}

// The default folder is looked at (and, in the user's places, made) only when no folder is stored.
std::string Settings::outputDir() const {
    // The key is looked for first because a default passed to readString() would be worked out on
    // every call, and working it out can create folders.
    if (file().find(kSetup, "OutputDIR")) return file().readString(kSetup, "OutputDIR", "");
    return videoOutputFolderDefault();
}
bool Settings::setOutputDir(const std::string& v) {
    return write(kSetup, "OutputDIR", v);
}
std::string Settings::snapDir() const {
    if (file().find(kSetup, "SnapDIR")) return file().readString(kSetup, "SnapDIR", "");
    return pictureOutputFolderDefault();
}
bool Settings::setSnapDir(const std::string& v) {
    return write(kSetup, "SnapDIR", v);
}
std::string Settings::snap() const {
    return file().readString(kSetup, "Snap", "JPEG");
}
bool Settings::snapIsJpeg() const {
    // The comparison is exact, so "jpeg" or any other text counts as not JPEG. With nothing
    // stored, snap() gives "JPEG" and this is true.
    return snap() == "JPEG";
}
bool Settings::setSnap(const std::string& v) {
    return write(kSetup, "Snap", v);
}
std::string Settings::mergeTip() const {
    return file().readString(kSetup, "Merge_Tip", "0");
}
bool Settings::setMergeTip(const std::string& v) {
    return write(kSetup, "Merge_Tip", v);
}
bool Settings::loadDvdMode() const {
    return file().readBool(kSetup, "LoadDVDMode", true);
}
bool Settings::setLoadDvdMode(bool v) {
    // Booleans are stored as the numbers 1 and 0.
    return writeInt(kSetup, "LoadDVDMode", v ? 1 : 0);
}
bool Settings::loadDvdTip() const {
    return file().readBool(kSetup, "LoadDVDTip", false);
}
bool Settings::setLoadDvdTip(bool v) {
    return writeInt(kSetup, "LoadDVDTip", v ? 1 : 0);
}
int Settings::threadMode() const {
    return static_cast<int>(file().readInteger(kSetup, "ThreadMode", 3));
}
bool Settings::setThreadMode(int v) {
    return writeInt(kSetup, "ThreadMode", v);
}
int Settings::batchCount() const {
    return static_cast<int>(file().readInteger(kSetup, "BatchCount", 0));
}
bool Settings::setBatchCount(int v) {
    return writeInt(kSetup, "BatchCount", v);
}
bool Settings::sound() const {
    return file().readBool(kSetup, "Sound", true);
}
bool Settings::setSound(bool v) {
    return writeInt(kSetup, "Sound", v ? 1 : 0);
}
std::string Settings::soundFile() const {
    // The default sound lies beside the program in both layouts, even when the settings are in the
    // user's folder.
    return file().readString(kSetup, "SoundFile", m_programFolder + "Complete.wav");
}
bool Settings::setSoundFile(const std::string& v) {
    return write(kSetup, "SoundFile", v);
}
bool Settings::updata() const {
    return file().readBool(kSetup, "Updata", true);
}
bool Settings::setUpdata(bool v) {
    return writeInt(kSetup, "Updata", v ? 1 : 0);
}
int Settings::autoUpdata() const {
    return static_cast<int>(file().readInteger(kSetup, "Autoupdata", 1));
}
bool Settings::setAutoUpdata(int v) {
    return writeInt(kSetup, "Autoupdata", v);
}
std::string Settings::date() const {
    return file().readString(kSetup, "Date", "2010-02-02");
}
bool Settings::setDate(const std::string& v) {
    return write(kSetup, "Date", v);
}
int Settings::dateCount() const {
    return static_cast<int>(file().readInteger(kSetup, "Date_count", 0));
}
bool Settings::setDateCount(int v) {
    return writeInt(kSetup, "Date_count", v);
}

int Settings::defaultProfile() const {
    return static_cast<int>(file().readInteger(kProfiles, "Default", 0));
}
bool Settings::setDefaultProfile(int v) {
    return writeInt(kProfiles, "Default", v);
}
int Settings::recent(int slot) const {
    // Each slot has its own key, so slot 2 is read from "Recent_2". An unused slot gives -1 rather
    // than 0, because 0 is a profile number that defaultProfile() can return.
    return static_cast<int>(file().readInteger(kProfiles, "Recent_" + std::to_string(slot), -1));
}
bool Settings::setRecent(int slot, int v) {
    return writeInt(kProfiles, "Recent_" + std::to_string(slot), v);
}

// Root and subitem are separate keys, so storing a full position takes two writes.
bool Settings::setLastClickRoot(const std::string& v) {
    return write(kLastClick, "Root", v);
}
bool Settings::setLastClickSubitem(int v) {
    return writeInt(kLastClick, "Subitem", v);
}

} // namespace clipmoth::app
