// Upgrade: the updater the main program starts after it downloaded and verified an update.
// It has no window; what went wrong goes to standard error.
#include "options/UpdateRules.h"
#include "options/Upgrade.h"
#include "platform/DetachedProcess.h"
#include "platform/ProgramFolder.h"

#include <iostream>
#include <unistd.h>

int main() {
    using namespace clipmoth;
    const std::string folder = platform::ProgramFolder();
    const std::string handOverPath = folder + options::kHandOverFile;
    Result<options::HandOver> handOver = options::ReadHandOver(folder);
    if (!handOver) {
        std::cerr << "Upgrade: " << handOver.error().full() << '\n';
        ::unlink(handOverPath.c_str());
        return 1;
    }
    const std::string program = folder + handOver->programName;
    // The program ends right after it starts us; a copy still running after a minute is not
    // the one that handed over, and its files stay as they are.
    if (!options::WaitForExit(program, std::chrono::seconds(60))) {
        std::cerr << "Upgrade: " << program << " is still running; the update was not applied\n";
        for (const auto& t : handOver->targets)
            ::unlink(options::VerifiedName(t).c_str());
        ::unlink(handOverPath.c_str());
        return 1;
    }
    Result<void> replaced = options::ReplaceFiles(handOver->targets);
    ::unlink(handOverPath.c_str());
    if (!replaced) std::cerr << "Upgrade: " << replaced.error().full() << '\n';
    std::string error;
    if (!platform::StartDetached(program, {}, &error)) {
        std::cerr << "Upgrade: could not start " << program << ": " << error << '\n';
        return 1;
    }
    return replaced ? 0 : 1;
}
