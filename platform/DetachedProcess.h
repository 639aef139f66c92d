#pragma once
#include <string>
#include <vector>

namespace clipmoth::platform {

// Starts `program` with `args` in a session of its own, not as our child (it outlives us and
// leaves no zombie). True once the program is running; false (with the reason in `error`) when
// it could not be started.
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   std::string* error = nullptr);

} // namespace clipmoth::platform
