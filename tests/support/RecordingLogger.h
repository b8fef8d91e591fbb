#pragma once

#include <juce_core/juce_core.h>

// Installs itself as the toolkit's logger for its lifetime and keeps every line.
class RecordingLogger : public juce::Logger
{
public:
    RecordingLogger() : previous(juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger(this); }
    ~RecordingLogger() override { juce::Logger::setCurrentLogger(previous); }

    juce::StringArray getLines() const
    {
        const juce::ScopedLock sl(lock);
        return lines;
    }

    // The latest line that starts with the text.
    juce::String getLineStartingWith(const juce::String& start) const
    {
        const auto all = getLines();
        for (int i = all.size(); --i >= 0;)
            if (all[i].startsWith(start))
                return all[i];
        return {};
    }

protected:
    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }

private:
    juce::Logger* previous;
    juce::CriticalSection lock;
    juce::StringArray lines;
};
