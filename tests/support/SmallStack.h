#pragma once
// Runs work on a thread with a small stack, so that a recursion as deep as its input
// overflows it and the test fails, instead of passing by the luck of a large main stack.
#include <pthread.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

namespace testsupport {

// Runs `work` to its end on a new thread whose stack holds `bytes`. The sanitizers' larger
// frames get the room they need by `bytes` being scaled for them.
inline void RunOnStackOf(std::size_t bytes, const std::function<void()>& work) {
#if defined(__SANITIZE_ADDRESS__)
  bytes *= 4;
#endif
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  const int failed = pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (failed) throw std::runtime_error("cannot start a thread");
  pthread_join(thread, nullptr);
}

}  // namespace testsupport
