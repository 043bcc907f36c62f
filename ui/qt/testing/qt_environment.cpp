// One QApplication for the whole test program, on the offscreen platform unless told otherwise.

#include <QApplication>

#include "testing/desktop/application.h"

namespace {

class QtEnvironment : public desktop::OffscreenApplicationEnvironment<QApplication> {
 public:
  QtEnvironment() : OffscreenApplicationEnvironment("ui_qt_tests") {}
  void SetUp() override {
    OffscreenApplicationEnvironment::SetUp();
    QApplication::setQuitOnLastWindowClosed(false);
  }
};

const testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
