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

    // Binds the surface to an image. The surface keeps no pointer into the image's pixels
    // between calls: the image may be copied (its pixels then shared), replaced or resized by
    // its owner at any time, and the next drawing takes the pixels afresh.
    void Attach(QImage* image) { image_ = image; }

    void SelectPen(const QPen& pen);
    void SelectBrush(const QBrush& brush) { brush_ = brush; }
    void SelectFont(const QFont& font, int escapementTenths);
    QRgb SetTextColour(QRgb colour);

    // The part of the image drawn on since the last ClearDirty. Short lines drawn pixel by pixel
    // are left to their caller to mark; every other operation marks what it covers.
    QRect Dirty() const { return dirty_; }
    void MarkDirty(const QRect& area) {
        dirty_ |= image_ != nullptr ? area & image_->rect() : QRect();
    }
    void ClearDirty() { dirty_ = QRect(); }

    bool FillRect(int left, int top, int right, int bottom, const QBrush& brush);
    bool TextOut(int x, int y, const char* text, int count);
    void MoveTo(int x, int y) { position_ = {x, y}; }
    bool LineTo(int x, int y);

    // Holds the image's pixels for one run of many lines (the fern's strokes), so that each
    // line need not look them up again. While it lives, nothing else may copy, replace or
    // paint on the image; once it ends, the surface holds no pointer into the image.
    class Run {
    public:
        explicit Run(CSurface& surface) : surface_(surface) { surface_.Pixels(); }
        ~Run() { surface_.bits_ = nullptr; }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

    private:
        CSurface& surface_;
    };

private:
    // Takes the attached image's pixels for writing, detached from any copy that shares them,
    // into bits_, with width_, height_ and stride_; bits_ stays null without pixels.
    void Pixels();
    // A line drawn on its own takes the pixels for itself alone.
    bool LineToOutsideRun(int x, int y);
    void LineThroughPainter(int x0, int y0, int x1, int y1);
    bool Inside(int x, int y) const {
        return static_cast<unsigned>(x) < static_cast<unsigned>(width_) &&
               static_cast<unsigned>(y) < static_cast<unsigned>(height_);
    }

    QImage* image_ = nullptr;
    // What Pixels found, kept only while a Run lives; null otherwise.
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
    uchar* const bits = bits_;
    if (bits == nullptr) [[unlikely]] {
        return LineToOutsideRun(x, y);
    }
    const int x0 = position_.x();
    const int y0 = position_.y();
    const std::int64_t dx = std::int64_t{x} - x0;
    const std::int64_t dy = std::int64_t{y} - y0;
    position_ = {x, y};
    if (dx == dy && dx > 0 && dx <= 8) {
        for (int i = 0; i < dx; ++i) {
            if (Inside(x0 + i, y0 + i)) {
                reinterpret_cast<QRgb*>(bits + (y0 + i) * stride_)[x0 + i] = penPixel_;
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
