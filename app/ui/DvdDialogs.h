#pragma once
// The two small windows of the DVD import: the load-mode dialog (Form_loaddvd: the main movie
// or every title, and whether to ask again) and the progress dialog (Form_loaddvdprogress: "Add:
// i / n" over a bar, both buttons cancel). Borderless, rounded, dragged by their background.
// Thread: the interface thread.
#include "app/core/DvdLoad.h"

#include <QDialog>
#include <QWidget>

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;

namespace clipmoth::app::ui {

class LoadDvdDialog : public QDialog {
    Q_OBJECT
public:
    // "All Movies" starts checked when allTitles, else "Main Movie".
    explicit LoadDvdDialog(bool allTitles, QWidget* parent = nullptr);

    // Accepted (Ok_button, Enter) or rejected (sys_max, Escape).
    LoadModeAnswer answer() const;
    // Centred on the screen (integer halves), then exec().
    int execCentred();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QRadioButton* m_main = nullptr;
    QRadioButton* m_all = nullptr;
    QCheckBox* m_dontShow = nullptr;
};

class LoadDvdProgress : public QWidget {
    Q_OBJECT
public:
    explicit LoadDvdProgress(QWidget* parent = nullptr);

    void start(int maximum); // centred, shown without waiting, at 0
    void setProgress(int position, const QString& text);
    int position() const;
    int maximum() const;
    QString text() const;

signals:
    // Ok_button or sys_max: the import stops after the title in hand.
    void cancelRequested();

private:
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
};

} // namespace clipmoth::app::ui
