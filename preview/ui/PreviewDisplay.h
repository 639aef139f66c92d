#pragma once
// The black panel `Display` the preview's pictures are drawn into: the newest picture centred,
// black bars around it. It tells its size in device pixels to whoever makes the pictures.
// Thread: the interface thread.
#include "media/Player.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace clipmoth::preview {

class PreviewDisplay : public QWidget {
    Q_OBJECT
public:
    explicit PreviewDisplay(QWidget* parent = nullptr);

    // Called with the size in device pixels whenever it changes.
    void setResizeHandler(std::function<void(int, int)> handler);
    // Null: black.
    void setPicture(std::shared_ptr<const media::DisplayPicture> picture);
    const media::DisplayPicture* picture() const { return m_picture.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void reportSize();

    std::shared_ptr<const media::DisplayPicture> m_picture;
    std::function<void(int, int)> m_resized;
};

} // namespace clipmoth::preview
