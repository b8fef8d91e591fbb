#pragma once

#include <functional>

// Runs the message loop of the calling (message) thread.
namespace MessageLoop
{
// Runs the message loop until the condition holds; false when it still does
// not after the time.
bool runUntil(const std::function<bool()>& condition, int timeoutMs);

// Runs the message loop for the whole time, to give something the time to
// happen that must not. A wait that the process's time limit cuts short
// (TestEnvironment::limitWait) fails the test that asked for it, saying so:
// a shorter wait would show nothing.
void runFor(int milliseconds);

// Runs the loop until every message posted before this call has been
// delivered; false when that takes longer than the time given. A wait that
// the process's time limit cuts short before then fails the test, saying so.
bool deliverPosted(int timeoutMs = 10000);
} // namespace MessageLoop
