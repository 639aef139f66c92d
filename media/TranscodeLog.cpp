/*
 * Keeps, per thread, the error lines the FFmpeg libraries log while a LogCapture is alive, by
 * hooking the process-wide log callback; each message still goes on to the default callback.
 */
#include "media/TranscodeLog.h"

#include "media/AvHandles.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace clipmoth::media {

void captureLine(const char* line);

namespace {
thread_local LogCapture* t_capture = nullptr;

void logCallback(void* avcl, int level, const char* fmt, va_list vl) {
    if (t_capture && level <= AV_LOG_ERROR) {
        // Formatting uses up a va_list and the default callback below needs vl intact, so the line
        // is formatted from a copy.
        va_list copy;
        va_copy(copy, vl);
        char line[1024];
        int printPrefix = 0;
        av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &printPrefix);
        va_end(copy);
        captureLine(line);
    }
    av_log_default_callback(avcl, level, fmt, vl);
}

void installCallback() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(&logCallback); });
}
} // namespace

void captureLine(const char* line) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    if (s.empty()) return;
    std::string& text = t_capture->m_text;
    // Keep it short: the last few messages are the ones that say why.
    if (text.size() > 600) text.erase(0, text.size() - 300);
    if (!text.empty()) text += "; ";
    text += s;
}

// Captures nest: the destructor puts the previous one back, so they must end in reverse order, on
// the thread that made them.
LogCapture::LogCapture() {
    installCallback();
    m_previous = t_capture;
    t_capture = this;
}

LogCapture::~LogCapture() {
    t_capture = m_previous;
}

std::string LogCapture::text(int err) const {
    if (!m_text.empty()) return m_text;
    return err < 0 ? av::errorText(err) : std::string();
}

} // namespace clipmoth::media
