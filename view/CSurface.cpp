#include "CSurface.h"

#include <QPainter>
#include <QTransform>
#include <algorithm>

void CSurface::Pixels() {
    if (image_ == nullptr || image_->isNull()) {
        bits_ = nullptr;
        width_ = 0;
        height_ = 0;
        return;
    }
    // Taken afresh: pixels that another image shares (a copy for an export) would change that
    // image too and go when it does, and the owner may have replaced or resized the image.
    bits_ = image_->bits();
    stride_ = image_->bytesPerLine();
    width_ = image_->width();
    height_ = image_->height();
}

bool CSurface::LineToOutsideRun(int x, int y) {
    if (image_ == nullptr || image_->isNull()) {
        position_ = {x, y};
        return image_ != nullptr;
    }
    const Run run(*this);
    return LineTo(x, y);
}

void CSurface::SelectPen(const QPen& pen) {
    pen_ = pen;
    penPixel_ = pen.color().rgba();
}

void CSurface::SelectFont(const QFont& font, int escapementTenths) {
    font_ = font;
    escapement_ = escapementTenths;
}

QRgb CSurface::SetTextColour(QRgb colour) {
    const QRgb previous = textColour_;
    textColour_ = colour;
    return previous;
}

bool CSurface::FillRect(int left, int top, int right, int bottom, const QBrush& brush) {
    if (image_ == nullptr) {
        return false;
    }
    if (right > left && bottom > top) {
        const QRect box(QPoint(left, top), QPoint(right - 1, bottom - 1));
        QPainter painter(image_);
        painter.fillRect(box, brush);
        MarkDirty(box);
    }
    return true;
}

bool CSurface::TextOut(int x, int y, const char* text, int count) {
    if (image_ == nullptr) {
        return false;
    }
    const QString string = QString::fromLatin1(text, count);
    MarkDirty(image_->rect());
    QPainter painter(image_);
    painter.setFont(font_);
    painter.setPen(QColor::fromRgb(textColour_));
    // Text cells are filled with the white background, and (x, y) is the cell's top-left
    // corner; an escapement turns the text counter-clockwise about that corner.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    painter.translate(x, y);
    painter.rotate(-escapement_ / 10.0);
    painter.drawText(0, painter.fontMetrics().ascent(), string);
    return true;
}

void CSurface::LineThroughPainter(int x0, int y0, int x1, int y1) {
    // QPainter draws both end points; the end pixel is put back as it was.
    // The line's box, one pixel wider for the pen, clamped to the image before it is formed.
    const auto clampX = [this](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, width_ - 1));
    };
    const auto clampY = [this](std::int64_t v) {
        return static_cast<int>(std::clamp<std::int64_t>(v, 0, height_ - 1));
    };
    MarkDirty(QRect(QPoint(clampX(std::int64_t{std::min(x0, x1)} - 1),
                           clampY(std::int64_t{std::min(y0, y1)} - 1)),
                    QPoint(clampX(std::int64_t{std::max(x0, x1)} + 1),
                           clampY(std::int64_t{std::max(y0, y1)} + 1))));
    const bool endInside = Inside(x1, y1);
    const QRgb endPixel = endInside ? image_->pixel(x1, y1) : 0;
    {
        QPainter painter(image_);
        QPen pen = pen_;
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawLine(QLineF(x0, y0, x1, y1));
    }
    if (endInside) {
        image_->setPixel(x1, y1, endPixel);
    }
}
