// The floor for the player's window: a plain Qt Widgets program that shows what the player's
// first frame holds, made of stock widgets only. A 374 x 127 window with a white strip at the
// top, an empty black box with a sunken border, eight bold push buttons with the player's
// captions at 16 and 13 pixels and two sunken labels in an 11-pixel font, all in Liberation Sans.
#include <QApplication>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QWidget>

namespace {

QFont face(int pixel_size, bool bold) {
  QFont font("Liberation Sans");
  font.setPixelSize(pixel_size);
  font.setBold(bold);
  return font;
}

void add_button(QWidget* window, const char* caption, QRect geometry, int pixel_size) {
  auto* button = new QPushButton(caption, window);
  button->setGeometry(geometry);
  button->setFont(face(pixel_size, true));
}

QLabel* add_label(QWidget* window, const char* text, QRect geometry) {
  auto* label = new QLabel(text, window);
  label->setGeometry(geometry);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Text window - loading");
  window.setFixedSize(374, 127);
  window.setFont(face(11, false));

  auto* strip = new QWidget(&window);
  strip->setGeometry(0, 0, 374, 41);
  strip->setAutoFillBackground(true);
  strip->setBackgroundRole(QPalette::Base);

  auto* box = new QFrame(&window);
  box->setGeometry(8, 48, 193, 49);
  box->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  box->setFont(face(29, true));
  QPalette black = box->palette();
  black.setColor(QPalette::Window, Qt::black);
  box->setPalette(black);
  box->setAutoFillBackground(true);

  add_button(&window, ">", {208, 48, 97, 25}, 16);
  add_button(&window, "||", {304, 48, 33, 25}, 16);
  add_button(&window, "x", {336, 48, 33, 25}, 16);
  add_button(&window, "|<<", {208, 72, 33, 25}, 13);
  add_button(&window, ">>|", {240, 72, 33, 25}, 13);
  add_button(&window, "<<", {272, 72, 33, 25}, 13);
  add_button(&window, ">>", {304, 72, 33, 25}, 13);
  add_button(&window, "ejc", {336, 72, 33, 25}, 13);
  add_label(&window, "Loading cd...", {8, 104, 193, 17});
  add_label(&window, "", {208, 104, 161, 17})->setWordWrap(true);

  window.show();
  return application.exec();
}
