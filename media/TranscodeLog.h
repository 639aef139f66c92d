#pragma once
// The libraries' own error messages for the transcoder's failures. While a LogCapture lives on
// a thread, messages of error level that the libraries log on that thread are kept, so a failure
// can carry the library's reason ("Tag DIVX incompatible with output codec id ..."). Everything
// else goes to the libraries' default log, which InitLibraries() keeps quiet.
#include <string>

namespace clipmoth::media {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The messages captured so far, or the text of err when there are none.
    std::string text(int err = 0) const;
    void clear() { m_text.clear(); }

private:
    friend void captureLine(const char* line);
    std::string m_text;
    LogCapture* m_previous = nullptr;
};

} // namespace clipmoth::media
