#pragma once

#include <functional>

namespace MessageLoop
{
// Runs the message loop until the condition holds; false when it still does
// not after the time.
bool runUntil(const std::function<bool()>& condition, int timeoutMs);
} // namespace MessageLoop
