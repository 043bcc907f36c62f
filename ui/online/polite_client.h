#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/online/online_settings.h"

namespace ui::online {

// GET requests to one web service, as its rules ask: asynchronously on the event loop of the
// thread that made the client, one at a time and at most one a second, each with the
// User-Agent of the settings. A 503 is retried once, after its Retry-After (at most the
// settings' bound), and no request goes out before then. Each request is bounded: a timeout for
// the whole of it, a size limit of the body (a longer one is cut off and counts as no answer), a
// few redirects at most (not to a less safe scheme); TLS is verified as Qt does by default.
class PoliteClient {
 public:
  struct Answer {
    // The HTTP status of the last answer; 0 when none came (timeout, refused, too long, too many
    // redirects).
    int status = 0;
    std::string body;
    std::string error;  // why there is no answer, for a diagnostic
  };
  using Done = std::function<void(const Answer& answer)>;

  PoliteClient(const OnlineSettings& settings, std::int64_t max_body_bytes);
  ~PoliteClient();
  PoliteClient(const PoliteClient&) = delete;
  PoliteClient& operator=(const PoliteClient&) = delete;

  // Queues a GET of `url` with `accept` as its Accept header; `done` is called once, from the
  // event loop, unless the request is cancelled first. Answers an ID for cancel().
  std::uint64_t get(const std::string& url, const std::string& accept, Done done);
  // Forgets a request: it is not sent, or its answer is dropped. Unknown IDs are ignored.
  void cancel(std::uint64_t id);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ui::online
