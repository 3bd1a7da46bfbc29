// Archives worked on side by side (--jobs), reported as if one at a time:
// in the order they were named.
#pragma once

#include <cstddef>
#include <functional>

#include "app/report.h"

// Runs work(worker, index) for index 0, 1 ... count - 1 on up to workers
// threads; worker (below workers) names the thread, for what each one must
// have of its own (an archiver runner). With one worker it all runs on the
// calling thread. Each result goes to report(index, result) on the calling
// thread, in the order of index, as soon as it and every one before it are
// in. No further archive is started once go_on() is false or report has
// returned false; those started are finished and reported. An exception
// from work stops the run the same way and is thrown again once every
// thread has ended. Returns how many archives were started.
std::size_t RunInOrder(std::size_t count, std::size_t workers,
                       const std::function<ArchiveResult(std::size_t worker, std::size_t index)>& work,
                       const std::function<bool(std::size_t index, ArchiveResult& result)>& report,
                       const std::function<bool()>& go_on);
