#include "ui/artwork/artwork.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui::artwork {
namespace {

// Every picture is drawn on a canvas of this many units and scaled to its pixel size.
constexpr double design_units = 48.0;

const QColor note_colour(20, 30, 110);
const QColor outline_colour(60, 60, 70);

QImage transparent_canvas(int size_px) {
  QImage image(size_px, size_px, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void draw_disc(QPainter& painter, QPointF centre, double radius) {
  // A silver face with a rainbow sheen in a few flat bands (256-colour style; flat fills also keep
  // Qt's raster engine from handing the work to its thread pool), the clear inner ring and the
  // hole.
  const QColor sheen[] = {{225, 225, 235}, {170, 220, 255}, {240, 240, 245},
                          {255, 215, 170}, {230, 230, 240}, {200, 170, 255}};
  const QRectF face(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
  constexpr int sixteenths_per_band = 16 * 360 / 12;
  painter.setPen(Qt::NoPen);
  for (int band = 0; band < 12; ++band) {
    painter.setBrush(sheen[band % 6]);
    painter.drawPie(face, 30 * 16 + band * sixteenths_per_band, sixteenths_per_band);
  }
  painter.setPen(QPen(outline_colour, radius / 14));
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(centre, radius, radius);
  painter.setPen(QPen(QColor(150, 150, 160), radius / 20));
  painter.setBrush(QColor(235, 238, 242));
  painter.drawEllipse(centre, radius * 0.34, radius * 0.34);
  painter.setPen(QPen(outline_colour, radius / 20));
  painter.setBrush(Qt::white);
  painter.drawEllipse(centre, radius * 0.14, radius * 0.14);
}

void draw_note(QPainter& painter) {
  // An eighth note in design units, its head low on the right of the disc.
  painter.setPen(Qt::NoPen);
  painter.setBrush(note_colour);
  painter.save();
  painter.translate(34, 40);
  painter.rotate(-20);
  painter.drawEllipse(QPointF(0, 0), 6.5, 4.6);
  painter.restore();
  painter.drawRect(QRectF(37.2, 14, 3.2, 25));
  QPainterPath flag;
  flag.moveTo(40.4, 14);
  flag.cubicTo(43, 19, 48, 21, 45.5, 30);
  flag.cubicTo(45.5, 24, 43, 22.5, 40.4, 21.5);
  flag.closeSubpath();
  painter.drawPath(flag);
}

}  // namespace

void paint_window_icon(QPainter& painter, double size) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / design_units, size / design_units);
  draw_disc(painter, QPointF(21, 22), 20);
  draw_note(painter);
  painter.restore();
}

QImage window_icon_image(int size_px) {
  QImage image = transparent_canvas(size_px);
  QPainter painter(&image);
  paint_window_icon(painter, size_px);
  return image;
}

QIcon window_icon() {
  QIcon icon;
  for (int size_px : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(window_icon_image(size_px)));
  return icon;
}

QImage banner_image() {
  QImage image(banner_width_px, banner_height_px, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);

  painter.save();
  painter.translate(4, 2);
  paint_window_icon(painter, 36);
  painter.restore();

  QFont title("Arial");
  title.setPixelSize(22);
  // The display's face, so the banner loads no font file of its own.
  title.setBold(true);
  painter.setFont(title);
  painter.setPen(note_colour);
  painter.drawText(QRectF(48, 0, 210, 24), Qt::AlignLeft | Qt::AlignVCenter, "CD Player");

  QFont subtitle("Arial");
  subtitle.setPixelSize(11);
  painter.setFont(subtitle);
  painter.setPen(QColor(90, 90, 100));
  painter.drawText(QRectF(50, 27, 208, 13), Qt::AlignLeft | Qt::AlignVCenter,
                   "Audio CDs, digitally read");

  // A rule under the title fading out to the right in steps.
  constexpr int rule_steps = 7;
  for (int step = 0; step < rule_steps; ++step) {
    const int fade = 255 * step / rule_steps;
    painter.fillRect(QRectF(48 + 30 * step, 26, 30, 1.5), QColor(fade, 128 + fade / 2, fade));
  }
  painter.end();
  return image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
}

QImage banner_pointer_image(int size_px) {
  QImage image = transparent_canvas(size_px);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size_px / design_units, size_px / design_units);

  // The bubble with its tail reaching up to the top-left corner, the pointer's hot spot.
  QPainterPath bubble;
  bubble.addRoundedRect(QRectF(9, 8, 37, 30), 9, 9);
  QPainterPath tail;
  tail.moveTo(1.5, 1.5);
  tail.lineTo(20, 9);
  tail.lineTo(10, 19);
  tail.closeSubpath();
  painter.setPen(QPen(Qt::black, 2.5));
  painter.setBrush(QColor(255, 255, 225));
  painter.drawPath(bubble.united(tail));

  painter.setPen(QPen(Qt::white, 1.5));
  painter.setBrush(QColor(0, 70, 200));
  painter.drawEllipse(QPointF(27.5, 23), 11, 11);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawEllipse(QPointF(27.5, 17), 2.4, 2.4);
  painter.drawRoundedRect(QRectF(25.4, 21, 4.2, 9.5), 1, 1);
  painter.end();
  return image;
}

QCursor banner_cursor() { return QCursor(QPixmap::fromImage(banner_pointer_image(32)), 1, 1); }

}  // namespace ui::artwork
