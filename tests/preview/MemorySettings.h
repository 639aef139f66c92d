#pragma once
// The two snapshot settings kept in memory, for the preview tests (the settings file has its own).
#include "preview/PreviewController.h"

namespace clipmoth::test {

struct MemorySettings : preview::SnapshotSettings {
    std::string snap = "JPEG";
    std::string dir;
    explicit MemorySettings(std::string folder) : dir(std::move(folder)) {}
    std::string snapDir() const override { return dir; }
    void setSnapDir(const std::string& folder) override { dir = folder; }
    bool snapIsJpeg() const override { return snap == "JPEG"; }
    void setSnap(const std::string& value) override { snap = value; }
};

} // namespace clipmoth::test
