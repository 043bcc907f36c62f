// The baseline for the window's figures: the smallest Qt Widgets program that shows a fixed
// 374 x 127 window with a caption.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle("Minimal window");
  window.setFixedSize(374, 127);
  window.show();
  return application.exec();
}
