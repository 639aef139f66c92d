#pragma once
// Every message box of the program goes through this, so tests read the text and give the answer.
// The windows' implementation shows a modal box; tests record and answer.
#include <string>

namespace clipmoth::app {

class Messages {
public:
    enum class Kind { Information, Warning, Error };

    virtual ~Messages() = default;
    // A box with one OK button.
    virtual void show(const std::string& caption, const std::string& text, Kind kind = Kind::Information) = 0;
    // Yes/No; true for Yes.
    virtual bool askYesNo(const std::string& caption, const std::string& text) = 0;
};

// The application title, the caption of plain boxes.
constexpr const char* kAppTitle = "Clipmoth";

} // namespace clipmoth::app
