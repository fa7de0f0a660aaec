// Failures of the kaleidos command: one line for the user and the exit code
// that tells scripts what went wrong.
#pragma once
#include <stdexcept>
#include <string>

namespace kaleidos_host {

enum ExitCode : int {
    kExitOk = 0,
    kExitFailure = 1,   // anything not listed below
    kExitUsage = 2,     // unknown effect, property or option; a value that does not parse
    kExitInput = 3,     // unreadable or undecodable input, raw input of the wrong size
    kExitOutput = 4,    // output that cannot be written or encoded
    kExitRefused = 5,   // the filter refused the video (its own reason follows)
    kExitModule = 6,    // the module cannot be loaded, registered or unregistered
};

class HostError : public std::runtime_error {
public:
    HostError(ExitCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ExitCode Code() const { return m_code; }

private:
    ExitCode m_code;
};

}  // namespace kaleidos_host
