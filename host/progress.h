// The progress line of long runs: only when stderr is a terminal.
#pragma once
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace kaleidos_host {

class Progress {
public:
    Progress(std::string label, int64_t total, bool enabled);
    ~Progress();
    void Update(int64_t done);  // from the streaming thread
    void Done();

private:
    std::string m_label;
    int64_t m_total;
    bool m_enabled;
    bool m_shown = false;
    std::mutex m_mutex;
    std::chrono::steady_clock::time_point m_start, m_last;
};

// Whether progress lines may be drawn at all: stderr is a terminal and not --quiet.
bool ProgressWanted(bool quiet);

}  // namespace kaleidos_host
