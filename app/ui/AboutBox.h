#pragma once
// TForm_about: a small borderless box with the program's name, the version and two links.
#include <QLabel>
#include <QWidget>

namespace clipmoth::app::ui {

class AboutBox : public QWidget {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    // The hidden version label `ver`.
    QString version() const { return m_version->text(); }
    // Centred on the screen, shown modally.
    void showCentred();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_version;
};

} // namespace clipmoth::app::ui
