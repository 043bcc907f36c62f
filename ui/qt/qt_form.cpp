#include "ui/qt/qt_form.h"

#include <QCoreApplication>
#include <QFont>
#include <QTimer>
#include <mutex>

#include "platform/win32/win32.h"
#include "ui/artwork/artwork.h"
#include "ui/qt/accessible.h"
#include "ui/qt/design.h"
#include "ui/qt/key_reporter.h"
#include "ui/qt/message_box.h"
#include "ui/qt/text.h"

namespace ui::qt {

// Hands messages and handlers posted from any thread to the GUI thread. The form detaches it
// before it goes, so what is posted while the form is being destroyed is dropped rather than
// delivered late.
class MessageRelay {
 public:
  MessageRelay(QObject* target, QtForm* form) : target_(target), form_(form) {}

  void post(uint32_t message, uintptr_t wparam, intptr_t lparam) {
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) return;
    QtForm* form = form_;
    QMetaObject::invokeMethod(
        target_, [form, message, wparam, lparam] { form->deliver(message, wparam, lparam); },
        Qt::QueuedConnection);
  }

  void post(toolkit::Handler handler) {
    std::lock_guard lock(mutex_);
    if (target_ == nullptr) return;
    QtForm* form = form_;
    QMetaObject::invokeMethod(
        target_, [form, handler = std::move(handler)] { form->deliver(handler); },
        Qt::QueuedConnection);
  }

  void detach() {
    std::lock_guard lock(mutex_);
    target_ = nullptr;
  }

 private:
  std::mutex mutex_;
  QObject* target_;
  QtForm* form_;
};

namespace {

QFont bold_font(const design::Font& font) {
  QFont qfont{to_qstring(font.family)};
  qfont.setPixelSize(font.pixel_size);
  qfont.setWeight(QFont::Bold);
  return qfont;
}

QRect to_qrect(const design::Rect& rect) { return QRect(rect.x, rect.y, rect.width, rect.height); }

template <typename Name>
QString object_name(Name name) {
  return to_qstring(toolkit::name_of(name));
}

}  // namespace

QtForm::QtForm() : window_(std::make_unique<FormWindow>()) {
  // Before the first change that screen readers hear of: Qt keeps the interface it makes then.
  install_accessibility();
  window_->setWindowTitle(to_qstring(toolkit::initial_caption));
  build_controls();
  window_->on_first_paint([this] { finish_artwork(); });

  window_->on_close_request([this] { unload(); });
  // As an event of its own, once the drop is over: its handler may show a modal box, which the
  // dragging program should not wait for.
  window_->on_drop([this](const std::vector<std::string>& paths) {
    post([this, paths] {
      if (drop_) drop_(paths);
    });
  });
  window_->on_escape([this] {
    PushButton& stop = push_button(toolkit::ButtonName::cmdStop);
    if (stop.isEnabled()) stop.click();
  });

  new KeyReporter(window_.get());

  relay_ = std::make_shared<MessageRelay>(window_.get(), this);
  handle_ = platform::win32::register_window(
      [relay = relay_](uint32_t message, uintptr_t wparam, intptr_t lparam) {
        relay->post(message, wparam, lparam);
      });
}

QtForm::~QtForm() {
  relay_->detach();
  if (handle_ != 0) platform::win32::unregister_window(handle_);
}

void QtForm::build_controls() {
  QWidget* parent = window_.get();
  QFont own_font{to_qstring(design::window_font.family)};
  own_font.setPixelSize(design::window_font.pixel_size);
  parent->setFont(own_font);

  // The banner stands on the system's window colour: the background of text (Base), white under
  // most styles, not the face of the window and its buttons (Window).
  auto* banner = new PictureBox(parent, dispatcher_, to_qrect(design::banner_rect), Border::none,
                                parent->palette().color(QPalette::Base),
                                parent->palette().color(QPalette::Text));
  banner->present_as(Presented::button);
  banner->setAccessibleName(to_qstring(design::banner_spoken_name));
  banner->setAccessibleDescription(to_qstring(design::banner_description));
  banner->setToolTip(to_qstring(design::banner_spoken_name));
  pictures_[static_cast<size_t>(toolkit::PictureName::picBanner)] = banner;

  auto* display = new PictureBox(parent, dispatcher_, to_qrect(design::display_rect),
                                 Border::single, Qt::black, QColor(0, design::display_green, 0));
  display->setFont(bold_font(design::display_font));
  display->setAccessibleDescription(to_qstring(design::display_description));
  pictures_[static_cast<size_t>(toolkit::PictureName::picDisplay)] = display;

  QWidget* previous = nullptr;
  for (const design::ButtonDesign& designed : design::buttons) {
    auto* button = new PushButton(parent, dispatcher_);
    button->setGeometry(to_qrect(designed.rect));
    button->setFont(bold_font(designed.font));
    button->setText(to_qstring(toolkit::initial_caption_of(designed.name)));
    button->setAccessibleName(to_qstring(designed.spoken_name));
    button->setToolTip(to_qstring(designed.spoken_name));
    buttons_[static_cast<size_t>(designed.name)] = button;
    if (previous != nullptr) QWidget::setTabOrder(previous, button);
    previous = button;
  }

  for (toolkit::LabelName name : toolkit::all_labels) {
    auto* label = new Label(parent);
    label->setGeometry(to_qrect(name == toolkit::LabelName::lblPlayInfo ? design::play_info_rect
                                                                        : design::track_info_rect));
    label->set_caption(toolkit::initial_caption_of(name));
    labels_[static_cast<size_t>(name)] = label;
  }
  labels_[static_cast<size_t>(toolkit::LabelName::lblTrackInfo)]->setWordWrap(true);

  QWidget::setTabOrder(previous, display);
  QWidget::setTabOrder(display, banner);
  // The first control of the tab order has the focus when the window comes up. Left to Qt, it
  // would be the first widget made, the banner, which shows no focus and takes no keys.
  push_button(toolkit::ButtonName::cmdPlay).setFocus();

  for (toolkit::ButtonName name : toolkit::all_buttons)
    push_button(name).setObjectName(object_name(name));
  for (toolkit::LabelName name : toolkit::all_labels)
    label_widget(name).setObjectName(object_name(name));
  for (toolkit::PictureName name : toolkit::all_pictures)
    picture_box(name).setObjectName(object_name(name));

  timers_[static_cast<size_t>(toolkit::TimerName::tmrUpdate)] =
      std::make_unique<IntervalTimer>(parent, dispatcher_, toolkit::update_interval_ms, true);
  timers_[static_cast<size_t>(toolkit::TimerName::tmrMove)] =
      std::make_unique<IntervalTimer>(parent, dispatcher_, toolkit::move_interval_ms, false);
  timer(toolkit::TimerName::tmrMove).set_tag(toolkit::move_tag_placeholder);
}

// The icon, the banner's picture and its pointer are drawn with QPainter at run time, and the
// picture's lettering asks for Arial, which Qt finds only through a fontconfig search: together
// more than a millisecond before the first frame. So they come in the event-loop turn after the
// first paint, the banner painted there and then, a millisecond or two after the rest of the
// window. Until then the strip shows its plain background, which the picture's own white
// background matches outside the drawing.
void QtForm::finish_artwork() {
  if (artwork_done_) return;
  artwork_done_ = true;
  window_->setWindowIcon(artwork::window_icon());
  PictureBox& banner = picture_box(toolkit::PictureName::picBanner);
  banner.set_picture(artwork::banner_image());
  banner.setCursor(artwork::banner_cursor());
  if (banner.isVisible()) banner.repaint();
}

void QtForm::run() {
  dispatcher_.raise(load_);
  if (gone_) return;
  QEventLoop loop;
  loop_ = &loop;
  loop.exec();
  loop_ = nullptr;
}

std::string QtForm::caption() const { return to_string(window_->windowTitle()); }

void QtForm::set_caption(std::string_view text) { window_->setWindowTitle(to_qstring(text)); }

bool QtForm::minimized() const { return window_->isMinimized(); }

void QtForm::show() { window_->show(); }

void QtForm::raise() {
  if (gone_) return;
  if (window_->isMinimized()) {
    window_->showNormal();
  } else {
    window_->show();
  }
  window_->raise();
  window_->activateWindow();
}

void QtForm::unload() {
  if (gone_) return;
  toolkit::UnloadEvent event;
  dispatcher_.raise(unload_, event);
  if (event.keep_open || gone_) return;
  gone_ = true;
  for (auto& timer : timers_) timer->stop_for_good();
  window_->hide();
  relay_->detach();
  platform::win32::unregister_window(handle_);
  handle_ = 0;
  if (loop_ != nullptr) loop_->quit();
}

// Under a window manager the window is mapped, exposed and painted some time after show(): the
// events queued at first hold no paint yet. So the first run after a show waits for that paint,
// letting the events that arrive meanwhile run, but no longer than a display that never exposes
// the window (one that shows it minimised, say) may hold up the caller.
void QtForm::run_pending_events() {
  if (window_->isVisible() && !window_->isMinimized() && !window_->painted()) {
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    window_->on_painted([&wait] { wait.quit(); });
    bound.start(first_paint_wait_ms);
    wait.exec();
    window_->on_painted({});
    // Not left to the turn the first paint asked for: the caller goes on to slow work next.
    finish_artwork();
  }
  QCoreApplication::processEvents();
}

int QtForm::message_box(std::string_view text, uint32_t style,
                        std::optional<std::string_view> title, std::string_view detail) {
  QWidget* owner = window_->isVisible() ? window_.get() : nullptr;
  return show_message_box(owner, text, style, title, detail);
}

void QtForm::on_error(toolkit::ErrorHandler handler) {
  dispatcher_.set_error_handler(std::move(handler));
}

toolkit::Button& QtForm::button(toolkit::ButtonName name) { return push_button(name); }
toolkit::Label& QtForm::label(toolkit::LabelName name) { return label_widget(name); }
toolkit::PictureBox& QtForm::picture(toolkit::PictureName name) { return picture_box(name); }
toolkit::Timer& QtForm::timer(toolkit::TimerName name) {
  return *timers_[static_cast<size_t>(name)];
}

PushButton& QtForm::push_button(toolkit::ButtonName name) {
  return *buttons_[static_cast<size_t>(name)];
}
Label& QtForm::label_widget(toolkit::LabelName name) { return *labels_[static_cast<size_t>(name)]; }
PictureBox& QtForm::picture_box(toolkit::PictureName name) {
  return *pictures_[static_cast<size_t>(name)];
}

void QtForm::post(toolkit::Handler handler) { relay_->post(std::move(handler)); }

void QtForm::deliver(uint32_t message, uintptr_t wparam, intptr_t lparam) {
  if (!gone_) dispatcher_.raise(message_, message, wparam, lparam);
}

void QtForm::deliver(const toolkit::Handler& handler) {
  if (!gone_) dispatcher_.raise(handler);
}

void QtForm::on_drop(toolkit::DropHandler handler) {
  drop_ = std::move(handler);
  window_->setAcceptDrops(static_cast<bool>(drop_));
}

}  // namespace ui::qt
