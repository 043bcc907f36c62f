/*
 * Sends queued GETs one at a time and hands the outcome to the caller's `done`. start_next() takes
 * the front of the queue, or arms `wake` when it is too early; read_some() gathers the body;
 * finish() builds the answer, puts a first 503 back in the queue, and otherwise starts the next
 * request before it calls back. A non-null `reply` marks a request under way, whose details are in
 * `current`. The state has no lock, as its steps run on one event loop.
 */
#include "ui/online/polite_client.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>

namespace ui::online {
namespace {

using std::chrono::milliseconds;

constexpr int service_unavailable = 503;

struct Pending {
  std::uint64_t id = 0;
  QUrl url;
  QByteArray accept;
  PoliteClient::Done done;
  bool retried = false;
};

// A Retry-After's wait: seconds, or an HTTP date; none when it is neither.
std::optional<milliseconds> retry_after(const QByteArray& value) {
  bool number = false;
  const qlonglong seconds = value.trimmed().toLongLong(&number);
  // A negative number means no wait, as a date in the past does below: "120" gives 120,000 ms,
  // "-5" gives 0.
  if (number) return seconds < 0 ? milliseconds{0} : milliseconds{seconds * 1000};
  const QDateTime when =
      QDateTime::fromString(QString::fromLatin1(value.trimmed()), Qt::RFC2822Date);
  if (!when.isValid()) return std::nullopt;
  return milliseconds{std::max<qint64>(0, QDateTime::currentDateTimeUtc().msecsTo(when))};
}

}  // namespace

struct PoliteClient::State {
  State(const OnlineSettings& settings, std::int64_t max_body_bytes)
      : settings(settings), max_body_bytes(max_body_bytes) {
    clock.start();
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, &context, [this] { start_next(); });
  }

  ~State() {
    queue.clear();
    drop_reply();
  }

  // Aborts the request under way without a word to anyone.
  void drop_reply() {
    if (!reply) return;
    QNetworkReply* going = reply;
    // Cleared and disconnected before abort(), which emits finished(): otherwise finish() would
    // run and call the `done` of a request that was dropped.
    reply = nullptr;
    deadline.stop();
    QObject::disconnect(going, nullptr, &context, nullptr);
    going->abort();
    going->deleteLater();
  }

  // Starts the next request when the service may be asked again, else wakes up then.
  void start_next() {
    if (reply || queue.empty()) return;
    const qint64 now = clock.elapsed();
    // The later of two bounds, in ms of `clock`. With an interval of 1,000, a last start at 5,000
    // and a retry bound of 8,000, a call at 6,500 sleeps for 1,500.
    const qint64 allowed = std::max(last_start_ms + settings.min_interval.count(), not_before_ms);
    if (have_started && now < allowed) {
      wake.start(static_cast<int>(allowed - now));
      return;
    }
    current = std::move(queue.front());
    queue.pop_front();
    have_started = true;
    // The interval runs from start to start, so a request that took longer than it delays the next
    // one no further.
    last_start_ms = now;
    body.clear();
    too_long = false;
    timed_out = false;
    QNetworkRequest request(current.url);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QString::fromStdString(settings.user_agent));
    request.setRawHeader("Accept", current.accept);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(settings.max_redirects);
    // This one fires when the transfer stalls; `deadline` below bounds the request as a whole,
    // however steadily its bytes trickle in.
    request.setTransferTimeout(static_cast<int>(settings.timeout.count()));
    reply = network.get(request);
    // The comparison drops a signal of an earlier reply that arrives when another, or none, is
    // under way.
    QObject::connect(reply, &QNetworkReply::readyRead, &context, [this, started = reply] {
      if (started == reply) read_some();
    });
    QObject::connect(reply, &QNetworkReply::finished, &context, [this, started = reply] {
      if (started == reply) finish();
    });
    deadline.start(static_cast<int>(settings.timeout.count()));
  }

  void read_some() {
    if (!reply) return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // A declared length over the limit ends the request before its body is read; the second test
    // catches a body that declares none.
    if ((length.isValid() && length.toLongLong() > max_body_bytes) ||
        static_cast<std::int64_t>(body.size()) + reply->bytesAvailable() > max_body_bytes) {
      // Set before abort(), which leads into finish(), where the flag decides the answer.
      too_long = true;
      reply->abort();
      return;
    }
    body += reply->readAll();
  }

  void finish() {
    if (!reply) return;
    deadline.stop();
    QNetworkReply* done_reply = reply;
    reply = nullptr;
    done_reply->deleteLater();
    // The last bytes may arrive without a readyRead of their own, so they are taken here and the
    // limit is checked again.
    if (!too_long && done_reply->error() != QNetworkReply::OperationCanceledError) {
      body += done_reply->readAll();
      too_long = static_cast<std::int64_t>(body.size()) > max_body_bytes;
    }
    Answer answer;
    answer.status = done_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (too_long) {
      answer = {.status = 0, .body = {}, .error = "the answer is longer than allowed"};
    } else if (timed_out) {
      answer = {.status = 0, .body = {}, .error = "no answer in time"};
    } else if (answer.status == 0) {
      answer.error = done_reply->errorString().toStdString();
    } else {
      answer.body.assign(body.constData(), static_cast<std::size_t>(body.size()));
    }
    timed_out = false;
    if (answer.status == service_unavailable) {
      // Without a usable Retry-After the normal interval counts. The bound holds back the whole
      // queue, also after a second 503, which itself goes to the caller as the answer.
      const milliseconds wait = std::min(
          retry_after(done_reply->rawHeader("Retry-After")).value_or(settings.min_interval),
          settings.max_retry_after);
      not_before_ms = clock.elapsed() + wait.count();
      if (!current.retried) {
        current.retried = true;
        // At the front, so that it keeps its turn, and with its ID, so that cancel() still finds
        // it while it waits.
        queue.push_front(std::move(current));
        start_next();
        return;
      }
    }
    // Taken out first because start_next() may overwrite `current`. The callback comes last, so it
    // may call get() or cancel() with the state already settled.
    Done done = std::move(current.done);
    current = {};
    start_next();
    if (done) done(answer);
  }

  void cancel(std::uint64_t id) {
    std::erase_if(queue, [id](const Pending& pending) { return pending.id == id; });
    // `current` counts only while a reply is under way; a request waiting for its retry is in the
    // queue and was erased above.
    if (reply && current.id == id) {
      drop_reply();
      current = {};
      start_next();
    }
  }

  OnlineSettings settings;
  std::int64_t max_body_bytes;
  // The receiver of the connections and of get()'s posted call, which therefore end with it.
  // Declared before the network and the timers, so it is destroyed after them.
  QObject context;
  QNetworkAccessManager network;
  QTimer wake;
  QTimer deadline;
  QElapsedTimer clock;
  std::deque<Pending> queue;
  Pending current;
  QNetworkReply* reply = nullptr;
  QByteArray body;
  bool too_long = false;
  bool timed_out = false;
  bool have_started = false;
  qint64 last_start_ms = 0;
  qint64 not_before_ms = 0;
  std::uint64_t next_id = 1;
};

PoliteClient::PoliteClient(const OnlineSettings& settings, std::int64_t max_body_bytes)
    : state_(std::make_unique<State>(settings, max_body_bytes)) {
  state_->deadline.setSingleShot(true);
  QObject::connect(&state_->deadline, &QTimer::timeout, &state_->context, [state = state_.get()] {
    if (!state->reply) return;
    // Set before abort(), so that finish() reports a timeout rather than Qt's own error text.
    state->timed_out = true;
    state->reply->abort();
  });
}

PoliteClient::~PoliteClient() = default;

std::uint64_t PoliteClient::get(const std::string& url, const std::string& accept, Done done) {
  // IDs start at 1, which leaves 0 free for callers to mean "no request".
  const std::uint64_t id = state_->next_id++;
  state_->queue.push_back({.id = id,
                           .url = QUrl(QString::fromStdString(url)),
                           .accept = QByteArray::fromStdString(accept),
                           .done = std::move(done),
                           .retried = false});
  // From the event loop, so that `done` is never called inside get().
  QTimer::singleShot(0, &state_->context, [state = state_.get()] { state->start_next(); });
  return id;
}

void PoliteClient::cancel(std::uint64_t id) { state_->cancel(id); }

}  // namespace ui::online
