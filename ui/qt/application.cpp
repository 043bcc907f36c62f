/*
 * Keeps the QApplication inside a State defined only here, so users of the header need no Qt. The
 * application must exist before create_form() is called, since Qt widgets can't be made without
 * one.
 */
#include "ui/qt/application.h"

#include <QApplication>

#include "ui/qt/qt_form.h"

namespace ui::qt {

struct Application::State {
  State(int& argc, char** argv) : application(argc, argv) {}
  QApplication application;
};

Application::Application(int& argc, char** argv) : state_(std::make_unique<State>(argc, argv)) {
  // The form decides when the program ends: when its window has been unloaded.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(
      QString::fromUtf8(toolkit::application_title.data(), toolkit::application_title.size()));
  QGuiApplication::setDesktopFileName(
      QString::fromUtf8(toolkit::application_id.data(), toolkit::application_id.size()));
}

// Defined here because deleting State through the unique_ptr needs its complete type.
Application::~Application() = default;

std::unique_ptr<toolkit::Form> Application::create_form() { return std::make_unique<QtForm>(); }

}  // namespace ui::qt
