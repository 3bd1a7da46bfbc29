#include "app/jobs.h"

#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Results may run this far ahead of the one awaited, so that an archive
// that takes long holds no more than these in memory.
constexpr std::size_t kMostAhead = 1024;

struct Shared {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;      // the next index to start
  std::size_t reported = 0;  // every index below it is reported
  std::size_t running = 0;   // threads still at work
  bool stop = false;
  std::map<std::size_t, ArchiveResult> done;  // in, not reported yet
  std::exception_ptr failure;
};

void Work(Shared& shared, std::size_t count, std::size_t worker,
          const std::function<ArchiveResult(std::size_t, std::size_t)>& work,
          const std::function<bool()>& go_on) {
  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.changed.wait(lock, [&shared] {
      return shared.stop || shared.next < shared.reported + kMostAhead;
    });
    if (shared.stop || shared.next >= count) break;
    // Asked under the lock, so that a yes starts an archive: else another
    // thread's no could come between and this thread's yes be lost.
    if (!go_on()) {
      shared.stop = true;
      break;
    }
    const std::size_t index = shared.next++;
    lock.unlock();
    try {
      ArchiveResult result = work(worker, index);
      lock.lock();
      shared.done.emplace(index, std::move(result));
    } catch (...) {
      lock.lock();
      if (!shared.failure) shared.failure = std::current_exception();
      shared.stop = true;
      // Its place is taken by nothing: the report stops before it.
    }
    shared.changed.notify_all();
  }
  --shared.running;
  shared.changed.notify_all();
}

}  // namespace

std::size_t RunInOrder(std::size_t count, std::size_t workers,
                       const std::function<ArchiveResult(std::size_t, std::size_t)>& work,
                       const std::function<bool(std::size_t, ArchiveResult&)>& report,
                       const std::function<bool()>& go_on) {
  if (workers <= 1 || count <= 1) {
    std::size_t index = 0;
    while (index < count && go_on()) {
      ArchiveResult result = work(0, index);
      ++index;
      if (!report(index - 1, result)) break;
    }
    return index;
  }

  Shared shared;
  const std::size_t threads = workers < count ? workers : count;
  shared.running = threads;
  std::vector<std::thread> pool;
  pool.reserve(threads);
  for (std::size_t worker = 0; worker < threads; ++worker) {
    try {
      pool.emplace_back(Work, std::ref(shared), count, worker, std::cref(work), std::cref(go_on));
    } catch (...) {
      // No more threads: the ones there are do the work.
      std::lock_guard lock(shared.mutex);
      shared.running -= threads - worker;
      if (worker == 0) {
        shared.failure = std::current_exception();
        shared.stop = true;
      }
      break;
    }
  }

  std::unique_lock lock(shared.mutex);
  for (;;) {
    shared.changed.wait(lock, [&shared] {
      return shared.running == 0 ||
             (!shared.done.empty() && shared.done.begin()->first == shared.reported);
    });
    if (shared.done.empty() || shared.done.begin()->first != shared.reported) break;
    auto entry = shared.done.extract(shared.done.begin());
    lock.unlock();
    const bool more = report(entry.key(), entry.mapped());
    lock.lock();
    ++shared.reported;
    if (!more) shared.stop = true;
    shared.changed.notify_all();
  }
  const std::size_t started = shared.next;
  lock.unlock();
  for (std::thread& thread : pool) thread.join();
  if (shared.failure) std::rethrow_exception(shared.failure);
  return started;
}
