#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <cstdint>

// A drawing surface over an image the caller owns, with the state a device context carries:
// the selected pen, brush and font, the text colour and the current position. Lines leave out
// their end point, fills leave out the right and bottom edges, and anything outside the image
// is clipped.
class CSurface {
public:
    explicit CSurface(QImage* image = nullptr) { Attach(image); }

    // Binds the surface to an image; call again whenever the image is reallocated.
    void Attach(QImage* image);
    QImage* Image() const { return image_; }

    void SelectPen(const QPen& pen);
    void SelectBrush(const QBrush& brush) { brush_ = brush; }
    void SelectFont(const QFont& font, int escapementTenths);
    QRgb SetTextColour(QRgb colour);

    // The part of the image drawn on since the last ClearDirty. Short lines drawn pixel by pixel
    // are left to their caller to mark; every other operation marks what it covers.
    QRect Dirty() const { return dirty_; }
    void MarkDirty(const QRect& area) { dirty_ |= area & QRect(0, 0, width_, height_); }
    void ClearDirty() { dirty_ = QRect(); }

    bool FillRect(int left, int top, int right, int bottom, const QBrush& brush);
    bool TextOut(int x, int y, const char* text, int count);
    void MoveTo(int x, int y) { position_ = {x, y}; }
    bool LineTo(int x, int y);

private:
    void LineThroughPainter(int x0, int y0, int x1, int y1);
    bool Inside(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }

    QImage* image_ = nullptr;
    uchar* bits_ = nullptr;
    qsizetype stride_ = 0;
    int width_ = 0;
    int height_ = 0;

    QPen pen_{QColor(Qt::black)};
    QRgb penPixel_ = 0xFF000000;
    QBrush brush_{Qt::white};
    QFont font_;
    int escapement_ = 0;
    QRgb textColour_ = 0xFF000000;
    QPoint position_;
    QRect dirty_;
};

// The fern is painted as a hundred thousand two-pixel diagonal strokes, so a short line at 45
// degrees down to the right is drawn here pixel by pixel, and a line wholly outside the image
// costs nothing; other lines go through QPainter.
inline bool CSurface::LineTo(int x, int y) {
    if (image_ == nullptr) {
        return false;
    }
    const int x0 = position_.x();
    const int y0 = position_.y();
    const std::int64_t dx = std::int64_t{x} - x0;
    const std::int64_t dy = std::int64_t{y} - y0;
    position_ = {x, y};
    if (dx == dy && dx > 0 && dx <= 8) {
        for (int i = 0; i < dx; ++i) {
            if (Inside(x0 + i, y0 + i)) {
                reinterpret_cast<QRgb*>(bits_ + (y0 + i) * stride_)[x0 + i] = penPixel_;
            }
        }
        return true;
    }
    const bool outside = (x0 < 0 && x < 0) || (y0 < 0 && y < 0) || (x0 >= width_ && x >= width_) ||
                         (y0 >= height_ && y >= height_);
    if (!outside) {
        LineThroughPainter(x0, y0, x, y);
    }
    return true;
}
