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
    // A box whose text stands as it is, with the reason behind it as a detail the user can open;
    // without a reason, a plain box.
    virtual void showDetailed(const std::string& caption, const std::string& text, const std::string& detail,
                              Kind kind = Kind::Information) {
        show(caption, detail.empty() ? text : text + "\n\n" + detail, kind);
    }
    // Yes/No; true for Yes.
    virtual bool askYesNo(const std::string& caption, const std::string& text) = 0;
};

// The application title, the caption of plain boxes.
constexpr const char* kAppTitle = "Clipmoth";

} // namespace clipmoth::app
