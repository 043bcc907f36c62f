// Shows the player's window as designed, with no device behind it, for looking at the layout.
// With --grab FILE it saves the window's pixels to FILE (PNG) once shown and quits.

#include <QImage>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "ui/qt/application.h"
#include "ui/qt/qt_form.h"

int main(int argc, char** argv) {
  ui::qt::Application application(argc, argv);
  const char* grab_file = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "--grab") == 0) {
    grab_file = argv[2];
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: %s [--grab FILE]\n", argv[0]);
    return 2;
  }

  std::unique_ptr<ui::toolkit::Form> form = application.create_form();
  // No refresh behind the window: the design contents stay.
  form->timer(ui::toolkit::TimerName::tmrUpdate).set_enabled(false);
  int status = 0;
  form->on_load([&] {
    form->show();
    if (grab_file == nullptr) return;
    QWidget& window = dynamic_cast<ui::qt::QtForm&>(*form).window();
    QTimer::singleShot(200, &window, [&] {
      if (!window.grab().save(grab_file, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", grab_file);
        status = 1;
      }
      form->unload();
    });
  });
  form->run();
  return status;
}
