#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ui::online::testing {

// One answer of the fixture, as it goes on the wire.
struct FixtureReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::string body = {};
  // How long the fixture waits before it answers.
  std::chrono::milliseconds delay{0};
};

// A request the fixture got.
struct FixtureRequest {
  std::string method;
  std::string target;                          // the path and query, as sent
  std::map<std::string, std::string> headers;  // names in lower case
  std::chrono::steady_clock::time_point received;
  // When the answer was written; the epoch until then.
  std::chrono::steady_clock::time_point answered = {};
};

// A local HTTP/1.1 server on 127.0.0.1 standing in for the online disc database and the cover
// archive in tests: it answers each path with the replies given for it, in their order (the last
// one again once they are used up), 404 for a path it was given nothing for, and records every
// request. It runs on a thread of its own, so that it answers while the test's thread waits or
// another process asks it. Each answer closes its connection.
class FixtureServer {
 public:
  FixtureServer();
  ~FixtureServer();
  FixtureServer(const FixtureServer&) = delete;
  FixtureServer& operator=(const FixtureServer&) = delete;

  // "http://127.0.0.1:PORT", without a trailing slash.
  std::string base_url() const;

  // The replies for requests whose path (without the query) is `path`.
  void answer(const std::string& path, std::vector<FixtureReply> replies);

  std::vector<FixtureRequest> requests() const;

 private:
  struct Server;
  std::unique_ptr<Server> server_;
};

// The answer of the disc-ID lookup in the service's JSON format: a release and its medium.
struct FixtureTrack {
  std::string title;
  std::string artist = {};  // the track's credit; empty: the release's
};
struct FixtureRelease {
  std::string id;
  std::string title;
  std::string artist;
  std::string date = {};
  std::string country = {};
  std::string disc_id = {};  // the ID the medium lists
  std::vector<FixtureTrack> tracks = {};
};
std::string disc_id_answer(const std::string& disc_id, const std::vector<FixtureRelease>& releases);

// A small JPEG (its first bytes and some more), as the cover archive's image is to a client.
std::string fixture_jpeg();

}  // namespace ui::online::testing
