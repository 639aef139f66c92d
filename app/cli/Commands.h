#pragma once
// The sub-commands of clipmoth-cli. Each takes the arguments after its own name and returns
// the process exit code.
#include <string>
#include <vector>

namespace clipmoth::cli {

using Args = std::vector<std::string>;

int runProfiles(const Args& args);
int runProbe(const Args& args);
int runPlan(const Args& args);
int runConvert(const Args& args);
int runSnapshot(const Args& args);
int runDvd(const Args& args);

} // namespace clipmoth::cli
