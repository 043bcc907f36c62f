#pragma once

#include <QColor>
#include <QFrame>
#include <QImage>

#include "ui/qt/dispatch.h"
#include "ui/qt/text.h"
#include "ui/toolkit/toolkit.h"

namespace ui::qt {

enum class Border { none, single };

// How screen readers are shown a picture box: as a line of text (its spoken text), or as a button
// that raises Click when pressed.
enum class Presented { text, button };

// A picture box that keeps its drawing in an image of its inner size and paints from it, so what
// was drawn survives being covered. Printing fills each character cell with the background colour
// before drawing the glyphs in the fore colour.
class PictureBox final : public QFrame, public toolkit::PictureBox {
 public:
  PictureBox(QWidget* parent, Dispatcher& dispatcher, QRect geometry, Border border,
             QColor background, QColor fore);

  float text_width(std::string_view text) const override;
  float text_height(std::string_view text) const override;
  float inner_width() const override;
  float inner_height() const override;
  void clear() override;
  void set_pen(float x, float y) override;
  float pen_x() const override { return pen_x_; }
  float pen_y() const override { return pen_y_; }
  void print(std::string_view text) override;
  void set_spoken_text(std::string_view text) override;
  std::string spoken_text() const override;
  void set_tool_tip(std::string_view text) override;
  std::string tool_tip() const override { return tool_tip_; }
  void set_detail(std::string_view text) override;
  std::string detail() const override { return to_string(detail_); }
  void on_click(toolkit::Handler handler) override { click_ = std::move(handler); }

  void present_as(Presented presented) { presented_ = presented; }
  Presented presented() const { return presented_; }
  const QString& spoken() const { return spoken_; }
  // Told after the accessible description.
  const QString& detail_text() const { return detail_; }
  // Raises Click, as a screen reader's press does.
  void press();

  // Drawn unscaled at the top-left corner, under anything printed; clear() restores it.
  void set_picture(const QImage& picture);
  // What the box shows inside its border.
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  Dispatcher& dispatcher_;
  QColor background_;
  QColor fore_;
  QImage picture_;
  QImage image_;
  float pen_x_ = 0;
  float pen_y_ = 0;
  bool pressed_ = false;
  Presented presented_ = Presented::text;
  QString spoken_;
  std::string tool_tip_;
  QString detail_;
  toolkit::Handler click_;
};

}  // namespace ui::qt
