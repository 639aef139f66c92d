#pragma once
// The settings file Se001.ini in the program folder. Nothing is cached: each accessor opens
// the file, reads or writes its key and closes it, so every reader sees the last write.
// Each reader supplies its key's default here, next to the key; a fresh install needs no file.
#include "platform/IniFile.h"

#include <cstdint>
#include <string>

namespace clipmoth::app {

class Settings {
public:
    // programFolder ends in "/".
    explicit Settings(std::string programFolder);

    const std::string& programFolder() const { return m_programFolder; }
    std::string filePath() const { return m_programFolder + "Se001.ini"; }

    // Default folders, tested afresh on every call: "OutputVideo/" or "OutputPicture/" beside
    // the program when that folder exists, else the program folder itself.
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
    std::string m_lastError;
};

} // namespace clipmoth::app
