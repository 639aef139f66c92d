#pragma once
// The dialog behind "Fit to size...": the size a converted file may take, in MB (1,000,000
// bytes), from a short list of common limits or typed in.
// Thread: the interface thread.
#include <QDialog>

#include <cstdint>
#include <optional>

class QListWidget;
class QLineEdit;
class QDialogButtonBox;

namespace clipmoth::app::ui {

class FitSizeDialog : public QDialog {
    Q_OBJECT
public:
    explicit FitSizeDialog(QWidget* parent = nullptr);

    // The size chosen, in bytes: the typed one when the field holds a number, else the list's.
    std::optional<int64_t> size() const;

    QListWidget* list() const { return m_list; }
    QLineEdit* other() const { return m_other; }

private:
    void updateOk();

    QListWidget* m_list;
    QLineEdit* m_other;
    QDialogButtonBox* m_buttons;
};

// Shows the dialog modally over parent; the size in bytes, or nothing when cancelled.
std::optional<int64_t> AskFitSize(QWidget* parent);

} // namespace clipmoth::app::ui
