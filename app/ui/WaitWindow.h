#pragma once
// The wait window: a small stay-on-top panel with an animated bar that the main window and the
// edit dialog show while they do slow work. It loads "Load.gif" from the program folder once; when
// the file is missing or unreadable it says so through onLoadError and shows its bar still.
// Shown centred over the main window, or over the edit dialog when that is showing.
// Thread: the interface thread.
#include <QImage>
#include <QMovie>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

namespace clipmoth::app {

class WaitWindow : public QWidget {
    Q_OBJECT
public:
    // programFolder ends with a separator. onLoadError (may be empty) receives a message fit for
    // the user when "Load.gif" cannot be read.
    explicit WaitWindow(const QString& programFolder,
                        const std::function<void(const QString&)>& onLoadError = {},
                        QWidget* parent = nullptr);
    ~WaitWindow() override;

    // The windows to centre over; either may be null (the edit dialog until it exists).
    void setOwners(QWidget* mainWindow, QWidget* editDialog);
    bool animated() const { return m_movie != nullptr; }
    QWidget* bar() const { return m_bar; }

    // Top-left corner that centres a window of this size over the owner's frame (integer halves).
    static QPoint centredOver(const QRect& owner, QSize size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::unique_ptr<QMovie> m_movie;
    QImage m_face;
    QWidget* m_bar = nullptr; // image_gif
    QWidget* m_main = nullptr;
    QWidget* m_edit = nullptr;
    // The window that was active when this one showed; it gets the keyboard back on hide.
    QPointer<QWidget> m_returnTo;
};

} // namespace clipmoth::app
