#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace zt
{

// The process-wide singletons' creation: the pointer is read without the lock
// once set; otherwise it is created under the lock, once. While the
// constructor runs, a call from inside it gets null instead of a second
// instance.
template <typename T, typename Make>
T* getOrCreateSingleton(std::atomic<T*>& instance, juce::CriticalSection& lock, bool& constructionUnderWay,
                        Make&& make)
{
    if (auto* existing = instance.load())
        return existing;

    const juce::ScopedLock sl(lock);

    if (auto* existing = instance.load())
        return existing;

    if (constructionUnderWay)
        return nullptr;

    constructionUnderWay = true;
    T* created = make();
    constructionUnderWay = false;
    instance.store(created);
    return created;
}

// Clears the pointer first, then deletes the object, both under the lock.
template <typename T> void deleteSingleton(std::atomic<T*>& instance, juce::CriticalSection& lock)
{
    const juce::ScopedLock sl(lock);
    std::unique_ptr<T> doomed(instance.exchange(nullptr));
}

} // namespace zt
