/*
 * Serves canned HTTP replies from a thread of its own and builds the JSON and image bodies for
 * them. The constructor starts the thread and has the listener made there; accept() collects each
 * connection's request head, and handle() records it, picks the reply for its path and sends it
 * after the reply's delay. The test's thread meets the server's only in the replies, their use
 * counts and the request record, which one mutex guards. disc_id_answer() writes the format that
 * fitting_releases() reads.
 */
#include "ui/online/testing/fixture_server.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <future>
#include <memory>
#include <stdexcept>

// The fixture serves from a thread of its own, handing sockets and replies over through Qt's
// locks, and Qt's libraries are not built for the thread sanitizer: their accesses are left out,
// as for the other Qt programs under test. A program that links the fixture gets this.
extern "C" const char* __tsan_default_options() { return "ignore_noninstrumented_modules=1"; }
// The test's thread hands the fixture its replies and work through Qt's queued calls, whose locks
// are inside Qt too: what the fixture's own code touches is left out of the race reports.
extern "C" const char* __tsan_default_suppressions() {
  return "race:ui::online::testing::FixtureServer\n";
}

namespace ui::online::testing {
namespace {

std::string reason_of(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 503:
      return "Service Unavailable";
    default:
      // Any other status gets a placeholder phrase; clients go by the number.
      return "Status";
  }
}

QByteArray wire_reply(const FixtureReply& reply) {
  // Content-Length is computed from the body and Connection is fixed, so a reply's own headers
  // should not repeat them; they are appended as given.
  std::string text =
      "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) +
      "\r\nConnection: close\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\n";
  for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
  text += "\r\n" + reply.body;
  return QByteArray::fromStdString(text);
}

// A credit of one artist with an empty join phrase, which credit_of() reads back as the bare name.
QJsonArray credit(const std::string& name) {
  return QJsonArray{
      QJsonObject{{"name", QString::fromStdString(name)},
                  {"joinphrase", ""},
                  {"artist", QJsonObject{{"id", "0383dadf-2a4e-4d10-a46a-e9e041da8eb3"},
                                         {"name", QString::fromStdString(name)},
                                         {"sort-name", QString::fromStdString(name)}}}}};
}

}  // namespace

struct FixtureServer::Server {
  // Everything below but `thread` and the mutex-guarded record lives on `thread`.
  QThread thread;
  // Root of the objects on `thread`: it is the parent of the listener, which in turn owns its
  // sockets, so deleting it takes them all down.
  QObject* context = nullptr;
  QTcpServer* listener = nullptr;
  quint16 port = 0;
  mutable std::mutex mutex;
  std::map<std::string, std::vector<FixtureReply>> replies;
  // How many requests each path has had since its replies were set; it selects the next reply.
  std::map<std::string, std::size_t> used;
  std::vector<FixtureRequest> requests;

  void accept() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
      struct Received {
        QByteArray head;
        bool answered = false;
      };
      // Shared with the socket's handler, which keeps it alive as long as the connection to that
      // handler exists.
      auto received = std::make_shared<Received>();
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
        if (received->answered) {
          socket->readAll();
          return;
        }
        received->head += socket->readAll();
        // The head can arrive in pieces, so nothing happens until its closing blank line is there.
        // A request body is not waited for.
        const qsizetype end = received->head.indexOf("\r\n\r\n");
        if (end < 0) return;
        // Set before the reply goes out, which may be delayed: bytes arriving meanwhile are
        // discarded and do not count as a second request.
        received->answered = true;
        handle(socket, received->head.left(end));
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  }

  void handle(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    FixtureRequest request;
    // "GET /a?b=1 HTTP/1.1" gives the method "GET" and the target "/a?b=1". value() yields an
    // empty text for a part that is absent.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0).toStdString();
    request.target = first.value(1).toStdString();
    request.received = std::chrono::steady_clock::now();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      // Lines without a colon, or with nothing before it, are no headers and are passed over.
      if (colon <= 0) continue;
      request.headers[line.left(colon).trimmed().toLower().toStdString()] =
          line.mid(colon + 1).trimmed().toStdString();
    }
    // Without a query find() gives npos, and substr() then keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    FixtureReply reply{.status = 404, .headers = {}, .body = "{\"error\": \"Not Found\"}"};
    std::size_t index = 0;
    {
      const std::lock_guard lock(mutex);
      // An index rather than a pointer: the vector may reallocate as further requests come in
      // during the delay, but entries are never removed, so the index stays valid.
      index = requests.size();
      requests.push_back(request);
      if (const auto found = replies.find(path); found != replies.end() && !found->second.empty()) {
        std::size_t& count = used[path];
        // With two replies, successive requests get the entries 0, 1, 1, 1: the last one repeats.
        reply = found->second[std::min(count, found->second.size() - 1)];
        ++count;
      }
    }
    QPointer<QTcpSocket> guarded(socket);
    // The socket is the timer's context, so a client that hangs up during the delay cancels the
    // answer along with its socket. The mutex is not held while waiting.
    QTimer::singleShot(reply.delay, socket, [this, guarded, index, bytes = wire_reply(reply)] {
      if (!guarded) return;
      guarded->write(bytes);
      guarded->flush();
      {
        const std::lock_guard lock(mutex);
        requests[index].answered = std::chrono::steady_clock::now();
      }
      // Closes only after the written bytes have gone out; the disconnected signal then deletes
      // the socket.
      guarded->disconnectFromHost();
    });
  }
};

FixtureServer::FixtureServer() : server_(std::make_unique<Server>()) {
  Server& server = *server_;
  server.thread.start();
  std::promise<quint16> listening;
  QObject* context = new QObject;
  // Moved before the call below, so that this call is queued to the new thread and the listener
  // and its sockets come to belong there.
  context->moveToThread(&server.thread);
  server.context = context;
  QMetaObject::invokeMethod(context, [&server, &listening, context] {
    server.listener = new QTcpServer(context);
    QObject::connect(server.listener, &QTcpServer::newConnection, context,
                     [&server] { server.accept(); });
    // Port 0 lets the system choose a free one, so fixtures can run side by side. When listening
    // fails serverPort() is 0, which the constructor checks.
    server.listener->listen(QHostAddress::LocalHost, 0);
    listening.set_value(server.listener->serverPort());
  });
  // Blocks until the listener has reported its port, so base_url() is usable as soon as the
  // constructor returns.
  server.port = listening.get_future().get();
  if (server.port == 0) throw std::runtime_error("the fixture server cannot listen");
}

FixtureServer::~FixtureServer() {
  // The listener and the connections go on their own thread, the context taking them with it.
  QMetaObject::invokeMethod(
      server_->context, [context = server_->context] { delete context; },
      Qt::BlockingQueuedConnection);
  server_->thread.quit();
  server_->thread.wait();
}

std::string FixtureServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(server_->port);
}

void FixtureServer::answer(const std::string& path, std::vector<FixtureReply> replies) {
  const std::lock_guard lock(server_->mutex);
  server_->replies[path] = std::move(replies);
  // New replies start from their first, however many requests the path has had before.
  server_->used[path] = 0;
}

std::vector<FixtureRequest> FixtureServer::requests() const {
  const std::lock_guard lock(server_->mutex);
  // A copy made under the lock; requests that come later, or are answered later, do not show in
  // it.
  return server_->requests;
}

std::string disc_id_answer(const std::string& disc_id,
                           const std::vector<FixtureRelease>& releases) {
  QJsonArray release_list;
  for (const FixtureRelease& release : releases) {
    QJsonArray tracks;
    int position = 1;
    for (const FixtureTrack& track : release.tracks) {
      // The credit is written out on each track, also when it is the release's, so that a reader
      // has to recognise the equal ones itself.
      const std::string artist = track.artist.empty() ? release.artist : track.artist;
      tracks.append(QJsonObject{
          {"id", QString("b1a9c0e9-0000-4000-8000-%1").arg(position, 12, 10, QChar('0'))},
          {"position", position},
          {"number", QString::number(position)},
          {"title", QString::fromStdString(track.title)},
          {"length", 180000},
          {"artist-credit", credit(artist)},
          {"recording", QJsonObject{{"id", "c1a9c0e9-0000-4000-8000-000000000001"},
                                    {"title", QString::fromStdString(track.title)},
                                    {"length", 180000}}}});
      ++position;
    }
    // By default the medium lists the ID asked for. A release with a `disc_id` of its own does not
    // carry the asked one, and so fits only by its track count.
    const QString listed =
        QString::fromStdString(release.disc_id.empty() ? disc_id : release.disc_id);
    release_list.append(QJsonObject{
        {"id", QString::fromStdString(release.id)},
        {"title", QString::fromStdString(release.title)},
        {"status", "Official"},
        {"date", QString::fromStdString(release.date)},
        {"country", QString::fromStdString(release.country)},
        {"barcode", "5012345678900"},
        {"artist-credit", credit(release.artist)},
        {"media", QJsonArray{QJsonObject{
                      {"position", 1},
                      {"format", "CD"},
                      {"track-count", static_cast<int>(release.tracks.size())},
                      {"discs", QJsonArray{QJsonObject{{"id", listed}, {"sectors", 95462}}}},
                      {"tracks", tracks}}}}});
  }
  // The table is fixed, whatever the ID and the releases. It is that of documented_disc(): 150 +
  // 15213 = 15363, and so on up to 80489 + 14973 = 95462, the sector count.
  const QJsonObject answer{{"id", QString::fromStdString(disc_id)},
                           {"sectors", 95462},
                           {"offset-count", 6},
                           {"offsets", QJsonArray{150, 15363, 32314, 46592, 63414, 80489}},
                           {"releases", release_list}};
  return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

std::string fixture_jpeg() {
  std::string image = "\xff\xd8\xff\xe0";
  // The filler brings the image to 4 + 2000 + 2 = 2006 bytes, a known size for tests of a body
  // limit.
  image += std::string(2000, '\x42');
  image += "\xff\xd9";
  return image;
}

}  // namespace ui::online::testing
