/*
 * Draws a status line on stderr that each update overwrites after a carriage return, and closes it
 * with a newline in Done, which the destructor calls too; a mutex guards the state they share.
 */
#include "host/progress.h"

#include <cstdio>
#include <unistd.h>

namespace kaleidos_host {

bool ProgressWanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

Progress::Progress(std::string label, int64_t total, bool enabled)
    : m_label(std::move(label)), m_total(total), m_enabled(enabled), m_start(std::chrono::steady_clock::now())
{
}

Progress::~Progress() { Done(); }

void Progress::Update(int64_t done)
{
    if (!m_enabled) return;
    std::lock_guard<std::mutex> g(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // Limits redraws to ten a second; the first call and the final frame of a known total still
    // get through.
    if (m_shown && now - m_last < std::chrono::milliseconds(100) && done != m_total) return;
    m_last = now;
    m_shown = true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    const double fps = seconds > 0 ? static_cast<double>(done) / seconds : 0.0;
    if (m_total > 0) {
        // 100 of 400 frames in 10 s make 10 fps, so 300 / 10 = 30 s are left.
        const double left = fps > 0 ? static_cast<double>(m_total - done) / fps : 0.0;
        std::fprintf(stderr, "\r%s: frame %lld of %lld, %.1f fps, %.0f s left   ", m_label.c_str(),
                     static_cast<long long>(done), static_cast<long long>(m_total), fps, left);
    } else {
        std::fprintf(stderr, "\r%s: frame %lld, %.1f fps   ", m_label.c_str(), static_cast<long long>(done), fps);
    }
    std::fflush(stderr);
}

void Progress::Done()
{
    std::lock_guard<std::mutex> g(m_mutex);
    if (m_enabled && m_shown) std::fputs("\n", stderr);
    // A second Done then prints no second newline.
    m_shown = false;
}

}  // namespace kaleidos_host
