#pragma once
// The uninstaller's window (TForm1, "Clipmoth Uninstall"): the status lines, the entry being
// removed and the progress while Removal works through the manifest, one entry per timer step
// so the window keeps painting.
// Thread: the interface thread.
#include "uninstaller/Uninstall.h"

#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;

namespace clipmoth::uninstaller {

class UninstallWindow : public QWidget {
    Q_OBJECT
public:
    // `done` is called once every entry was processed (the program shows its message and ends).
    UninstallWindow(Removal& removal, std::string programFolder, std::function<void()> done,
                    QWidget* parent = nullptr);

    // Starts the removal at once (the program starts it a second after the window shows).
    void startRemoval();
    int position() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void step(int index);

    Removal& m_removal;
    std::function<void()> m_done;
    QLabel* m_status = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace clipmoth::uninstaller
