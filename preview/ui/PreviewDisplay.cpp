#include "preview/ui/PreviewDisplay.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace clipmoth::preview {

PreviewDisplay::PreviewDisplay(QWidget* parent) : QWidget(parent) {
    setObjectName("Display");
    setAccessibleName(tr("Preview picture"));
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PreviewDisplay::setResizeHandler(std::function<void(int, int)> handler) {
    m_resized = std::move(handler);
    reportSize();
}

void PreviewDisplay::setPicture(std::shared_ptr<const media::DisplayPicture> picture) {
    m_picture = std::move(picture);
    update();
}

void PreviewDisplay::reportSize() {
    if (!m_resized) return;
    const qreal dpr = devicePixelRatioF();
    m_resized(static_cast<int>(std::lround(width() * dpr)), static_cast<int>(std::lround(height() * dpr)));
}

void PreviewDisplay::resizeEvent(QResizeEvent*) {
    reportSize();
}

void PreviewDisplay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!m_picture || m_picture->image.empty() || m_picture->image.bytesPerPixel != 4) return;
    const Image& im = m_picture->image;
    // The picture's bytes are B, G, R, A: the layout of a 32-bit RGB image on this machine.
    const QImage frame(im.data.data(), im.width, im.height, im.stride, QImage::Format_RGB32);
    const qreal dpr = devicePixelRatioF();
    QSizeF size(im.width / dpr, im.height / dpr);
    // A picture made for another size (the display was resized since) is scaled to fit.
    if (size.width() > width() || size.height() > height() ||
        (std::abs(size.width() - width()) > 1 && std::abs(size.height() - height()) > 1))
        size.scale(QSizeF(this->size()), Qt::KeepAspectRatio);
    const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

} // namespace clipmoth::preview
