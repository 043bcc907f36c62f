// iconexport THEME_FOLDER ICON_NAME: writes the window icon into an icon theme's folders (the
// build makes the installed hicolor icons with it). Needs no display.

#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/iconexport/icon_export.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[2]).empty()) {
    std::fprintf(stderr, "usage: iconexport THEME_FOLDER ICON_NAME\n");
    return 2;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  QGuiApplication application(qt_argc, qt_argv);
  const std::string error = tools::iconexport::write_icons(argv[1], argv[2]);
  if (!error.empty()) {
    std::fprintf(stderr, "iconexport: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
