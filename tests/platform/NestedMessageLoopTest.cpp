// The program runs the message loop from inside message callbacks: the
// start-up waits for the keyring that way, and every box runs a modal loop.
// The toolkit's Linux loop must let the outer round of callbacks go on after
// such a nested loop, however many descriptors the nested one served.

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{
// A pipe whose read end the message loop watches; its callback takes the
// byte written to it and counts the calls that found one.
class WatchedPipe
{
public:
    explicit WatchedPipe(std::function<void()> whenRead_ = {}) : whenRead(std::move(whenRead_))
    {
        int ends[2];
        if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0)
        {
            readEnd = ends[0];
            writeEnd = ends[1];
            juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int) { take(); });
        }
    }

    ~WatchedPipe()
    {
        if (readEnd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback(readEnd);
            ::close(readEnd);
            ::close(writeEnd);
        }
    }

    bool isOpen() const { return readEnd >= 0; }
    int descriptor() const { return readEnd; }
    void makeReady() { [[maybe_unused]] const auto n = ::write(writeEnd, "x", 1); }

    int bytesTaken = 0;

private:
    void take()
    {
        char byte;
        while (::read(readEnd, &byte, 1) == 1)
        {
            ++bytesTaken;
            if (whenRead)
                whenRead();
        }
    }

    std::function<void()> whenRead;
    int readEnd = -1;
    int writeEnd = -1;
};

bool runLoopUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32)timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    return done();
}
} // namespace

TEST(NestedMessageLoop, TheOuterRoundGoesOnAfterANestedLoopServedMoreDescriptorsThanEver)
{
    constexpr int manyPipes = 64;
    std::vector<std::unique_ptr<WatchedPipe>> many;
    bool nestedLoopEnded = false;

    // The one whose callback runs a nested loop, as a box or the keyring's
    // wait does, while more descriptors are ready at once than ever before.
    WatchedPipe outer(
        [&]
        {
            for (int i = 0; i < manyPipes; ++i)
                many.push_back(std::make_unique<WatchedPipe>());
            for (auto& pipe : many)
                pipe->makeReady();

            runLoopUntil(
                [&]
                {
                    for (auto& pipe : many)
                        if (pipe->bytesTaken == 0)
                            return false;
                    return true;
                },
                30000);

            nestedLoopEnded = true;
            many.clear();
        });
    // Ready in the same round as the first, after it: the round must reach it.
    WatchedPipe later;
    ASSERT_TRUE(outer.isOpen() && later.isOpen());
    ASSERT_LT(outer.descriptor(), later.descriptor()) << "the loop serves descriptors in their order";

    outer.makeReady();
    later.makeReady();
    EXPECT_TRUE(runLoopUntil([&] { return nestedLoopEnded && later.bytesTaken == 1; }, 30000));
    EXPECT_EQ(outer.bytesTaken, 1);

    // The loop still serves each descriptor after that.
    later.makeReady();
    EXPECT_TRUE(runLoopUntil([&] { return later.bytesTaken == 2; }, 30000));
}
