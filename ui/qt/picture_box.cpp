/*
 * Draws text and a picture into an off-screen image and copies that image to the widget on each
 * paint. print(), clear() and set_picture() change the image and then ask for a repaint, while the
 * pen carries the position from one print to the next. The words for screen readers are kept apart
 * from the pixels: printing leaves them alone, and clearing empties them. A mouse click and
 * press() both end in the dispatcher, which raises the same handler.
 */
#include "ui/qt/picture_box.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "ui/qt/text.h"

namespace ui::qt {

PictureBox::PictureBox(QWidget* parent, Dispatcher& dispatcher, QRect geometry, Border border,
                       QColor background, QColor fore)
    : QFrame(parent), dispatcher_(dispatcher), background_(background), fore_(fore) {
  if (border == Border::single) setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  setGeometry(geometry);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Comes after the frame style and the geometry, since contentsRect() depends on both; made
  // earlier, the image would have the wrong size.
  image_ = QImage(contentsRect().size(), QImage::Format_RGB32);
  clear();
}

float PictureBox::text_width(std::string_view text) const {
  return static_cast<float>(QFontMetricsF(font()).horizontalAdvance(to_qstring(text)));
}

float PictureBox::text_height(std::string_view) const {
  return static_cast<float>(QFontMetricsF(font()).height());
}

float PictureBox::inner_width() const { return static_cast<float>(image_.width()); }

float PictureBox::inner_height() const { return static_cast<float>(image_.height()); }

void PictureBox::clear() {
  image_.fill(background_);
  if (!picture_.isNull()) {
    QPainter painter(&image_);
    painter.drawImage(0, 0, picture_);
  }
  pen_x_ = 0;
  pen_y_ = 0;
  update();
  set_spoken_text("");
}

void PictureBox::set_pen(float x, float y) {
  pen_x_ = x;
  pen_y_ = y;
}

void PictureBox::print(std::string_view text) {
  const QString line = to_qstring(text);
  const QFontMetricsF metrics(font());
  const QRectF cell(pen_x_, pen_y_, metrics.horizontalAdvance(line), metrics.height());
  {
    QPainter painter(&image_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.fillRect(cell, background_);
    painter.setPen(fore_);
    painter.drawText(QPointF(pen_x_, pen_y_ + metrics.ascent()), line);
  }
  // The next line starts at the left edge, not at the x this one was printed from: after printing
  // at (6, 6) the pen is at x 0, y 6 plus the line height.
  pen_x_ = 0;
  pen_y_ += static_cast<float>(metrics.height());
  // The cell is in image coordinates, so it is shifted past the border into widget coordinates.
  // Aligning rounds outwards, so partly covered edge pixels are repainted too.
  update(cell.toAlignedRect().translated(contentsRect().topLeft()));
}

// Screen readers hear of a change as a change of the name and of the text, since clients listen
// for either.
void PictureBox::set_spoken_text(std::string_view text) {
  const QString spoken = to_qstring(text);
  if (spoken == spoken_) return;
  const QString before = std::exchange(spoken_, spoken);
  if (!QAccessible::isActive()) return;
  // A fixed accessible name does not change with the spoken text, so only an unnamed box reports a
  // new name.
  if (accessibleName().isEmpty()) {
    QAccessibleEvent renamed(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
  QAccessibleTextUpdateEvent updated(this, 0, before, spoken_);
  QAccessible::updateAccessibility(&updated);
}

std::string PictureBox::spoken_text() const { return to_string(spoken_); }

void PictureBox::set_tool_tip(std::string_view text) {
  tool_tip_ = text;
  setToolTip(plain_tool_tip(text));
}

void PictureBox::set_detail(std::string_view text) {
  const QString detail = to_qstring(text);
  if (detail == detail_) return;
  detail_ = detail;
  if (!QAccessible::isActive()) return;
  QAccessibleEvent changed(this, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&changed);
}

void PictureBox::press() { dispatcher_.raise(click_); }

void PictureBox::set_picture(const QImage& picture) {
  picture_ = picture;
  clear();
}

void PictureBox::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  painter.drawImage(contentsRect().topLeft(), image_);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton;
  QFrame::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs both press and release of the left button, with the release inside the box,
  // border included; dragging off before letting go cancels it.
  const bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QFrame::mouseReleaseEvent(event);
  if (click) dispatcher_.raise(click_);
}

}  // namespace ui::qt
