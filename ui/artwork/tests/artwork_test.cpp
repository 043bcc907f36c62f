#include "ui/artwork/artwork.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace ui::artwork {
namespace {

// The banner and the exported icon files draw the icon into painters of their own, which go on
// drawing afterwards: it must stay inside its square and leave the painter as it found it.
TEST(PaintWindowIcon, StaysInItsSquareAndRestoresThePainter) {
  QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(8, 8);
  const QPen pen(Qt::red, 3);
  const QBrush brush(Qt::green);
  painter.setPen(pen);
  painter.setBrush(brush);
  const QTransform transform = painter.transform();
  const QPainter::RenderHints hints = painter.renderHints();

  paint_window_icon(painter, 48);

  EXPECT_EQ(painter.transform(), transform);
  EXPECT_EQ(painter.pen(), pen);
  EXPECT_EQ(painter.brush(), brush);
  EXPECT_EQ(painter.renderHints(), hints);
  painter.end();

  const QRect square(8, 8, 48, 48);
  int outside = 0;
  int inside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) continue;
      (square.contains(x, y) ? inside : outside) += 1;
    }
  }
  EXPECT_EQ(outside, 0);
  EXPECT_GT(inside, 48 * 48 / 2);
}

}  // namespace
}  // namespace ui::artwork
