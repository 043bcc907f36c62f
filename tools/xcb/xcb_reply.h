#pragma once

#include <cstdlib>
#include <memory>

namespace tools::xcb {

// xcb hands each reply over as one block from malloc, or null when the request failed; the
// caller frees it.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Takes ownership of what an xcb_..._reply() call returned, e.g.
//   auto geometry = reply_of(xcb_get_geometry_reply(connection, cookie, nullptr));
template <typename T>
Reply<T> reply_of(T* reply) {
  return Reply<T>(reply);
}

}  // namespace tools::xcb
