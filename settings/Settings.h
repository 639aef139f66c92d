#pragma once
// The settings file Se001.ini. Nothing is cached: each accessor opens the file, reads or writes
// its key and closes it, so every reader sees the last write. Each reader supplies its key's
// default here, next to the key; a fresh install needs no file.
//
// Where it lives: in the program folder for a portable program (one whose folder holds its own
// writable Se001.ini, and what the one-argument constructor makes); otherwise in the user's
// places (ForProgram): the file in $XDG_CONFIG_HOME/clipmoth/, converted files in the user's
// videos folder and snapshots in the pictures folder, each under "Clipmoth", made on first use.
// The class keeps the application's namespace: it is the program's settings, below the windows.
#include "platform/IniFile.h"

#include <cstdint>
#include <string>

namespace clipmoth::app {

class Settings {
public:
    // A portable program: everything in programFolder (which ends in "/").
    explicit Settings(std::string programFolder);
    // The settings of the program in programFolder: portable when the folder holds its own
    // writable Se001.ini, else in the user's places.
    static Settings ForProgram(const std::string& programFolder);
    // The user's places, whatever the program folder holds.
    static Settings InUserPlaces(const std::string& programFolder);

    const std::string& programFolder() const { return m_programFolder; }
    std::string filePath() const { return m_settingsFolder + "Se001.ini"; }
    bool portable() const { return m_userVideos.empty(); }

    // Default folders. Portable, tested afresh on every call: "OutputVideo/" or "OutputPicture/"
    // beside the program when that folder exists, else the program folder itself. In the user's
    // places: the videos or pictures folder's "Clipmoth/", made when asked for.
    std::string videoOutputFolderDefault() const;
    std::string pictureOutputFolderDefault() const;

    // [Setup]
    std::string outputDir() const;
    bool setOutputDir(const std::string& v);
    std::string snapDir() const;
    bool setSnapDir(const std::string& v);
    std::string snap() const; // "JPEG" or anything else (BMP)
    bool snapIsJpeg() const;  // only exactly "JPEG"
    bool setSnap(const std::string& v);
    std::string mergeTip() const;
    bool setMergeTip(const std::string& v);
    bool loadDvdMode() const;
    bool setLoadDvdMode(bool v);
    bool loadDvdTip() const;
    bool setLoadDvdTip(bool v);
    int threadMode() const;
    bool setThreadMode(int v);
    int batchCount() const;
    bool setBatchCount(int v);
    bool sound() const;
    bool setSound(bool v);
    std::string soundFile() const;
    bool setSoundFile(const std::string& v);
    bool updata() const;
    bool setUpdata(bool v);
    int autoUpdata() const;
    bool setAutoUpdata(int v);
    std::string date() const;
    bool setDate(const std::string& v);
    int dateCount() const;
    bool setDateCount(int v);

    // [ProFiles]
    int defaultProfile() const;
    bool setDefaultProfile(int v);
    static constexpr int kRecentSlots = 16;
    int recent(int slot) const; // slot 1..16, -1 = empty
    bool setRecent(int slot, int v);

    // [LastClick] (written only)
    bool setLastClickRoot(const std::string& v);
    bool setLastClickSubitem(int v);

    // "Unable to write to <path>" after a refused write.
    const std::string& lastError() const { return m_lastError; }

private:
    platform::IniFile file() const { return platform::IniFile(filePath()); }
    bool write(const std::string& section, const std::string& key, const std::string& value);
    bool writeInt(const std::string& section, const std::string& key, int64_t value);

    std::string m_programFolder;
    std::string m_settingsFolder; // holds Se001.ini; ends in "/"
    std::string m_userVideos;     // empty for a portable program
    std::string m_userPictures;
    std::string m_lastError;
};

} // namespace clipmoth::app
