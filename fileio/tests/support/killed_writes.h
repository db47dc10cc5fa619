// Writes killed part-way, as by a crash, kill -9 or a power loss of the process: the write runs in a
// child process that is killed at a chosen moment.
#pragma once

#include <chrono>
#include <functional>

namespace fileio::testing {

// Starts `write` in a child process (which exits when it is done) and answers its id; -1 on failure.
int startWriteInChild(const std::function<void()>& write);
// Waits for the child's end; true when it finished normally.
bool waitForChild(int child);

// How long `write` takes in a child process that runs to its end.
std::chrono::microseconds timeOfOneWrite(const std::function<void()>& write);

// Runs `write` in a child process and kills it with SIGKILL `after` its start; true when the child
// was killed before it finished.
bool killWriteAfter(const std::function<void()>& write, std::chrono::microseconds after);

// A moment within [0, limit), from a generator seeded once per process and logged so that a failure
// can be replayed.
std::chrono::microseconds randomMoment(std::chrono::microseconds limit);

}  // namespace fileio::testing
