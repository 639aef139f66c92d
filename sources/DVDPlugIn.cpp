/*
 * Loads the DVD title library at run time, binds its C functions and lets it write title data
 * straight into an item's block. LoadDVDLibrary has to succeed first; a non-null m_handle
 * afterwards means that every function pointer is bound, because a failed step releases
 * everything. EnumDVDTitles then selects the source whose titles ReadDVDTitle reads by index.
 * Building an item's locator and listing the drives work without the library.
 */
#include "sources/DVDPlugIn.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>

namespace clipmoth::sources {

namespace {
constexpr const char* kNotLoaded = "DVD plug-in library is not loaded.";
}

DVDPlugIn::~DVDPlugIn() {
    release();
}

// The pointers lead into the library's code, so they are dropped with the handle. m_lastError
// stays, which lets a failed load release first and still report its reason.
void DVDPlugIn::release() {
    if (m_handle) dlclose(m_handle);
    m_handle = nullptr;
    m_initialize = nullptr;
    m_enumTitle = nullptr;
    m_getTitle = nullptr;
    m_getLibVersion = nullptr;
}

bool DVDPlugIn::LoadDVDLibrary(const std::string& folder, int initArgument) {
    if (m_handle) return true;
    std::filesystem::path full = std::filesystem::path(folder) / kFileName;
    std::error_code ec;
    // Given a bare name, dlopen searches the system's library paths. The error_code form makes a
    // missing folder count as "not there" instead of throwing.
    const std::string path = std::filesystem::is_regular_file(full, ec) ? full.string() : kFileName;
    // Discards an older error, so the text read below belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved functions fail here, not at a later call into the library.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        m_lastError = "Load library " + path + " error: " + (why ? why : "unknown error");
        return false;
    }
    m_handle = handle;
    m_initialize = reinterpret_cast<InitFn>(dlsym(handle, "DVDInitialize"));
    if (!m_initialize) {
        m_lastError = "Load library " + path + " error: no entry point DVDInitialize";
        release();
        return false;
    }
    if (!m_initialize(initArgument)) {
        m_lastError = "Load library " + path + " error: DVDInitialize failed";
        release();
        return false;
    }
    m_enumTitle = reinterpret_cast<EnumFn>(dlsym(handle, "DVDEnumTitle"));
    m_getTitle = reinterpret_cast<GetFn>(dlsym(handle, "DVDGetTitle"));
    m_getLibVersion = reinterpret_cast<VersionFn>(dlsym(handle, "DVDGetLibVersion"));
    // The title calls test only m_handle before using their pointers, so a library lacking one of
    // these must not stay loaded.
    for (auto [fn, name] :
         {std::pair<void*, const char*>{reinterpret_cast<void*>(m_enumTitle), "DVDEnumTitle"},
          {reinterpret_cast<void*>(m_getTitle), "DVDGetTitle"},
          {reinterpret_cast<void*>(m_getLibVersion), "DVDGetLibVersion"}}) {
        if (!fn) {
            m_lastError = "Load library " + path + " error: no entry point " + name;
            release();
            return false;
        }
    }
    m_lastError.clear();
    return true;
}

int DVDPlugIn::EnumDVDTitles(const std::string& path) {
    if (!m_handle) {
        m_lastError = kNotLoaded;
        return 0;
    }
    // A count of 0 from the library leaves lastError() empty, which tells "no titles" from "not
    // loaded".
    return m_enumTitle(path.c_str());
}

bool DVDPlugIn::ReadDVDTitle(int index, TDVDItem& item) {
    // Cleared before the check, so a failed call cannot leave the previous title's data in the
    // item.
    item.titleBlock.clear();
    if (!m_handle) {
        m_lastError = kNotLoaded;
        return false;
    }
    return m_getTitle(index, item.titleBlock.data()) != 0;
}

std::string DVDPlugIn::DVDAspectText(int code) {
    switch (code) {
    case 0:
        return "TV(4:3)";
    case 1:
        return "HDTV(16:9)";
    default:
        return "Unknown";
    }
}

Result<void> StartDVDPlugIn(DVDPlugIn& plugin, const std::string& programDir) {
    const std::string data = (std::filesystem::path(programDir) / "Data").string();
    if (plugin.LoadDVDLibrary(data)) return {};
    return makeError("Initialization failed, please reinstall! Code=001", plugin.lastError());
}

media::DvdLocator ItemLocator(const TDVDItem& item, const std::string& source, int fromChapter) {
    media::DvdLocator l;
    l.source = source;
    l.title = item.choice.titleNumber;
    // The caller's chapter is used, not choice.fromChapter; the end chapter still comes from the
    // stored choice.
    l.fromChapter = fromChapter;
    l.toChapter = item.choice.toChapter;
    l.audioId = item.choice.audioId;
    l.subtitleId = item.choice.subtitleId;
    l.audioChannels = item.choice.audioChannels;
    l.deinterlace = item.choice.deinterlace;
    return l;
}

} // namespace clipmoth::sources

namespace clipmoth::sources {

std::vector<std::string> ListDVDDrives(const std::string& devFolder) {
    std::vector<std::pair<long, std::string>> found;
    std::error_code ec;
    // An unreadable folder or a failed step ends the loop without throwing, and the drives found
    // so far are returned.
    for (std::filesystem::directory_iterator it(devFolder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() < 3 || name.compare(0, 2, "sr") != 0) continue;
        // Only digits may follow "sr": "sr0" passes and "sr0a" does not, which also keeps stol
        // from cutting a name short.
        if (name.find_first_not_of("0123456789", 2) != std::string::npos) continue;
        std::error_code typeEc;
        // A separate error code, so one unreadable entry is skipped without ending the loop
        // through ec.
        if (!it->is_block_file(typeEc)) continue;
        found.emplace_back(std::stol(name.substr(2)), it->path().string());
    }
    // Sorts by number first, so sr2 comes before sr10, which text order would reverse.
    std::sort(found.begin(), found.end());
    std::vector<std::string> drives;
    for (auto& [number, path] : found)
        drives.push_back(std::move(path));
    return drives;
}

} // namespace clipmoth::sources
