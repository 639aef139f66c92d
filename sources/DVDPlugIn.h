#pragma once
// The DVD title library (Data/libdvddec.so) loaded at run time, and the DVD locator of an item.
// The program loads it once at start-up; when that fails, start-up shows
// "Initialization failed, please reinstall! Code=001" and ends (see StartDVDPlugIn).
// Thread: the interface thread.
#include "common/Result.h"
#include "media/DvdLocator.h"
#include "sources/DVDItem.h"

#include <string>
#include <vector>

namespace clipmoth::sources {

// What the DVD import asks of the library; the import's tests give it a stand-in.
class DvdTitleLibrary {
public:
    virtual ~DvdTitleLibrary() = default;
    // The number of titles of a drive, folder or ISO image; 0 or less: none.
    virtual int EnumDVDTitles(const std::string& path) = 0;
    // Zero-fills the item's title block, then lets the library fill it with title index (0-based)
    // of the last enumerated source.
    virtual bool ReadDVDTitle(int index, TDVDItem& item) = 0;
};

class DVDPlugIn : public DvdTitleLibrary {
public:
    static constexpr const char* kFileName = "libdvddec.so";

    DVDPlugIn() = default;
    ~DVDPlugIn() override;
    DVDPlugIn(const DVDPlugIn&) = delete;
    DVDPlugIn& operator=(const DVDPlugIn&) = delete;

    // Loads the library from folder (by its full path when the folder holds it, else by name),
    // binds its entry points and initialises it with the argument. True when loaded, at once when
    // it already is. On failure everything is released and lastError() says why, for a library
    // that does not load "Load library PATH error: REASON".
    bool LoadDVDLibrary(const std::string& folder, int initArgument = 0);
    bool loaded() const { return m_handle != nullptr; }
    const std::string& lastError() const { return m_lastError; }

    // Both fail with lastError() "DVD plug-in library is not loaded." while not loaded.
    int EnumDVDTitles(const std::string& path) override;
    bool ReadDVDTitle(int index, TDVDItem& item) override;

    // 0 "TV(4:3)", 1 "HDTV(16:9)", others "Unknown".
    static std::string DVDAspectText(int code);

private:
    void release();

    using InitFn = int (*)(int);
    using EnumFn = int (*)(const char*);
    using GetFn = int (*)(int, void*);
    using VersionFn = int (*)();

    void* m_handle = nullptr;
    InitFn m_initialize = nullptr;
    EnumFn m_enumTitle = nullptr;
    GetFn m_getTitle = nullptr;
    VersionFn m_getLibVersion = nullptr;
    std::string m_lastError;
};

// Start-up's step: loads the library from the program folder's "Data". The error's message is
// the one start-up shows ("Initialization failed, please reinstall! Code=001"), its detail the
// library's reason.
Result<void> StartDVDPlugIn(DVDPlugIn& plugin, const std::string& programDir);

// The optical drives of this machine: the sr* devices of devFolder ("/dev/sr0", "/dev/sr1", ...)
// in the order of their numbers.
std::vector<std::string> ListDVDDrives(const std::string& devFolder = "/dev");

// The locator of an item's title with its stored DVD choice, read from fromChapter on.
media::DvdLocator ItemLocator(const TDVDItem& item, const std::string& source, int fromChapter);

} // namespace clipmoth::sources
