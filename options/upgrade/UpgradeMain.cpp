// Upgrade: the updater the main program starts after it downloaded and verified an update.
// It has no window: when it refuses or fails, it leaves the reason for the program (which it
// starts again in its previous version) to show, and writes it to standard error.
#include "common/Version.h"
#include "options/UpdateCheck.h"
#include "options/UpdateRules.h"
#include "options/UpdateSettings.h"
#include "options/Upgrade.h"
#include "platform/DetachedProcess.h"
#include "platform/ProgramFolder.h"

#include <ctime>
#include <iostream>
#include <unistd.h>

namespace {

using namespace clipmoth;

// Starts the program again; `why` (when not empty) is what it shows about the refused update.
int restart(const std::string& folder, const std::string& programName, const std::string& why) {
    if (!why.empty()) {
        std::cerr << "Upgrade: " << why << '\n';
        options::WriteUpgradeFailure(folder, why);
    }
    std::string error;
    const std::string program = folder + programName;
    if (!platform::StartDetached(program, {}, &error)) {
        std::cerr << "Upgrade: could not start " << program << ": " << error << '\n';
        return 1;
    }
    return why.empty() ? 0 : 1;
}

} // namespace

int main() {
    const std::string folder = platform::ProgramFolder();
    // A run of ours that was killed is finished before anything else.
    options::FinishInterruptedUpgrade(folder);

    if (!platform::FileExists(folder + options::kHandOverFile)) {
        std::cerr << "Upgrade: there is no update to apply\n";
        return 1;
    }
    Result<options::HandOver> handOver = options::ReadHandOver(folder);
    if (!handOver) {
        options::DiscardHandOver(folder, {});
        return restart(folder, "clipmoth", handOver.error().full());
    }
    const std::string program = folder + handOver->programName;
    // The program ends right after it starts us; a copy still running after a minute is not
    // the one that handed over, and its files stay as they are.
    if (!options::WaitForExit(program, std::chrono::seconds(60))) {
        options::DiscardHandOver(folder, handOver->targets);
        std::cerr << "Upgrade: " << program << " is still running; the update was not applied\n";
        return 1;
    }
    const app::Settings settings = app::Settings::ForProgram(folder);
    const std::string key = options::UpdatePublicKey(settings).value_or(std::string());
    Result<options::Release> release =
        options::ReadHandedRelease(folder, *handOver, key, options::ParseVersion(clipmoth::kVersion),
                                   static_cast<int64_t>(std::time(nullptr)));
    std::string why;
    if (!release) {
        why = release.error().full();
    } else if (Result<void> installed = options::InstallRelease(folder, *release); !installed) {
        why = installed.error().full();
    }
    options::DiscardHandOver(folder, handOver->targets);
    return restart(folder, handOver->programName, why);
}
