#include "platform/MovieFrameRenderer.h"

#include "platform/MpvLibrary.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

namespace
{
// A frame is never held back longer than this for its display time.
constexpr int64_t maxFrameHoldUs = 200000;

// A held frame is drawn this long before the screen refresh it is meant
// for, so that it is finished by then.
constexpr int64_t drawingLeadUs = 5000;

// A frame's pixels in the layout mpv writes ("bgr0": blue, green, red and
// one unused byte per pixel), offered to JUCE as an RGB image with a
// four-byte pixel step. Its unused byte is never read, so mpv's output is
// drawn as it stands: nothing fills in an alpha channel, and drawing the
// frame copies its colours instead of blending them. Lines start on 64-byte
// boundaries, as mpv's converters want them, so mpv writes straight into the
// image instead of converting into a buffer of its own and copying.
class FramePixelData : public juce::ImagePixelData
{
public:
    static constexpr int bytesPerPixel = 4;
    static constexpr size_t alignment = 64;

    FramePixelData(int w, int h)
        : ImagePixelData(juce::Image::RGB, w, h),
          lineStride((int)(((size_t)std::max(1, w) * bytesPerPixel + alignment - 1) & ~(alignment - 1))),
          storage((size_t)lineStride * (size_t)std::max(1, h) + alignment, true)
    {
        const auto address = reinterpret_cast<uintptr_t>(storage.get());
        pixels = storage.get() + ((alignment - address % alignment) % alignment);
    }

    static juce::Image create(int width, int height)
    {
        return juce::Image(new FramePixelData(width, height));
    }

    // The pixels, for the render thread to write without the image's
    // change notifications (nothing listens to a frame's).
    uint8_t* getPixels() const { return pixels; }
    int getLineStride() const { return lineStride; }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        sendDataChangeMessage();
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer>(juce::Image(this));
    }

    void initialiseBitmapData(juce::Image::BitmapData& bitmap, int x, int y,
                              juce::Image::BitmapData::ReadWriteMode mode) override
    {
        const auto offset = (size_t)x * bytesPerPixel + (size_t)y * (size_t)lineStride;
        bitmap.data = pixels + offset;
        bitmap.size = (size_t)height * (size_t)lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = bytesPerPixel;

        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    Ptr clone() override
    {
        auto* copy = new FramePixelData(width, height);
        std::memcpy(copy->pixels, pixels, (size_t)lineStride * (size_t)height);
        return *copy;
    }

    std::unique_ptr<juce::ImageType> createType() const override
    {
        return std::make_unique<juce::SoftwareImageType>();
    }

private:
    const int lineStride;
    juce::HeapBlock<uint8_t> storage;
    uint8_t* pixels = nullptr;
};

// What libmpv tells of the frame it has ready; false when it tells nothing.
bool nextFrameInfo(const MpvLibrary& api, mpv_render_context* context, mpv_render_frame_info& info)
{
    return api.renderContextGetInfo(context, {MPV_RENDER_PARAM_NEXT_FRAME_INFO, &info}) >= 0;
}
} // namespace

bool MovieFrameRenderer::Order::operator==(const Order& other) const
{
    return movie == other.movie && area == other.area && width == other.width && height == other.height &&
           onScreen == other.onScreen;
}

MovieFrameRenderer::MovieFrameRenderer(const MpvLibrary& mpvLibrary, mpv_handle* mpvPlayer,
                                       mpv_render_context* renderContext,
                                       std::function<void()> onFrameFinished)
    : juce::Thread("Movie frames"), api(mpvLibrary), player(mpvPlayer), context(renderContext),
      frameFinished(std::move(onFrameFinished))
{
}

MovieFrameRenderer::~MovieFrameRenderer()
{
    stop();
}

void MovieFrameRenderer::start()
{
    startThread();
}

void MovieFrameRenderer::stop()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        quit = true;
    }

    wakeUp.notify_one();
    // Every wait of the thread ends on the signal, and a frame is drawn
    // without waiting for its display time: it ends promptly.
    stopThread(-1);
}

void MovieFrameRenderer::setOrder(const Order& newOrder)
{
    {
        const std::lock_guard<std::mutex> hold(lock);

        if (newOrder == order)
            return;

        // A new place or size wants the picture drawn again for it.
        if (newOrder.area != order.area || newOrder.width != order.width || newOrder.height != order.height)
            orderChanged = true;

        order = newOrder;
        signalled = true;
    }

    wakeUp.notify_one();
}

void MovieFrameRenderer::updateAvailable()
{
    {
        const std::lock_guard<std::mutex> hold(lock);
        updateWanted = true;
        signalled = true;
    }

    wakeUp.notify_one();
}

void MovieFrameRenderer::fileOpening(int64_t movie)
{
    const std::lock_guard<std::mutex> hold(lock);
    openedMovie = movie;
}

void MovieFrameRenderer::setScreenRefreshInterval(double milliseconds)
{
    const std::lock_guard<std::mutex> hold(lock);
    screenInterval = milliseconds;
}

bool MovieFrameRenderer::isDue(const Frame& frame, int64_t now) const
{
    return frame.targetTime - now <= (int64_t)(screenInterval * 500.0);
}

bool MovieFrameRenderer::takeFinishedFrame(int64_t movie, bool atScreenRefresh, Frame& shown)
{
    // A frame of a movie no longer shown is dropped.
    bool taken = false;

    {
        const std::lock_guard<std::mutex> hold(lock);

        if (!finishedWaiting)
            return false;

        if (movie != 0 && finished.movie == movie)
        {
            if (finished.heldForTargetTime && order.onScreen &&
                !(atScreenRefresh && isDue(finished, api.getTimeUs(player))))
                return false;

            std::swap(finished, shown);
            taken = true;
        }

        finishedWaiting = false;
        signalled = true;
    }

    // The thread may be waiting for this frame to be taken before it draws
    // the next one.
    wakeUp.notify_one();
    return taken;
}

void MovieFrameRenderer::run()
{
    std::optional<int64_t> lookAgainAt;

    for (;;)
    {
        double interval = 0.0;
        bool update = false;

        {
            std::unique_lock<std::mutex> hold(lock);
            const auto woken = [this] { return signalled || quit; };

            if (lookAgainAt.has_value())
            {
                const auto delay = std::max<int64_t>(0, *lookAgainAt - api.getTimeUs(player));
                wakeUp.wait_for(hold, std::chrono::microseconds(delay), woken);
            }
            else
            {
                wakeUp.wait(hold, woken);
            }

            if (quit)
                return;

            signalled = false;
            update = std::exchange(updateWanted, false);
            redrawWanted = std::exchange(orderChanged, false) || redrawWanted;
            interval = screenInterval;
        }

        if (update && (api.renderContextUpdate(context) & MPV_RENDER_UPDATE_FRAME) != 0 && !frameWaiting)
        {
            frameWaiting = true;
            frameWaitingSince = api.getTimeUs(player);
        }

        // Read after the update: a frame handed over meanwhile is measured
        // against what the component wants now, and against the file it
        // came from (libmpv hands over no frame of a file before it opens).
        Order wanted;
        int64_t opened = 0;

        {
            const std::lock_guard<std::mutex> hold(lock);
            wanted = order;
            opened = openedMovie;
        }

        lookAgainAt = drawWhenDue(wanted, opened, (int64_t)(interval * 500.0));
    }
}

std::optional<int64_t> MovieFrameRenderer::drawWhenDue(const Order& wanted, int64_t opened,
                                                       int64_t halfIntervalUs)
{
    const auto current = wanted.movie != 0 && opened == wanted.movie;
    const auto firstShown = current && shownMovie == wanted.movie;
    mpv_render_frame_info info{};

    // Until a movie's own first frame arrives, libmpv may still hand over
    // what its video output held before: frames of a movie closed or
    // replaced, and redraws of its last picture. They are drawn (libmpv's
    // video output waits until every frame it hands over is) but not shown,
    // and nothing is redrawn before that first frame.
    if (!firstShown)
    {
        redrawWanted = false;

        if (frameWaiting && (!current || !nextFrameInfo(api, context, info) ||
                             (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) == 0 ||
                             (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) != 0))
        {
            draw(wanted, opened, false, false);
            return std::nullopt;
        }
    }

    if (!frameWaiting && !redrawWanted)
        return std::nullopt;

    // While the component is on screen a frame is drawn shortly before the
    // screen refresh nearest its display time, and after the frame before
    // it has been shown: libmpv hands frames over well ahead of their time,
    // and the next one as soon as this one is drawn. A movie's first frame,
    // redraws, paused pictures and a component off screen draw at once.
    if (frameWaiting && !redrawWanted && wanted.onScreen && firstShown)
    {
        const auto now = api.getTimeUs(player);
        const auto latest = frameWaitingSince + maxFrameHoldUs;
        const auto timed = nextFrameInfo(api, context, info) &&
                           (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0 && info.target_time > 0;

        if (timed && now < latest)
        {
            auto due = info.target_time - halfIntervalUs - drawingLeadUs;

            {
                const std::lock_guard<std::mutex> hold(lock);

                if (finishedWaiting && finished.movie == wanted.movie && finished.heldForTargetTime)
                    due = std::max(due, finished.targetTime + halfIntervalUs);
            }

            if (now < std::min(due, latest))
                return std::min(due, latest);

            draw(wanted, opened, true, now < latest);
            return std::nullopt;
        }
    }

    draw(wanted, opened, true, false);
    return std::nullopt;
}

void MovieFrameRenderer::draw(const Order& wanted, int64_t opened, bool show, bool held)
{
    redrawWanted = false;
    frameWaiting = false;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // A frame not shown is drawn at the size the picture has all the same:
    // libmpv sets up its scaler anew for every change of size. libmpv must
    // draw every frame it hands over, even while the component has no room,
    // or its video output stalls waiting for it.
    const auto width = std::max(1, wanted.width);
    const auto height = std::max(1, wanted.height);

    // The image is made again only when the picture's size changes.
    if (!drawing.image.isValid() || drawing.image.getWidth() != width || drawing.image.getHeight() != height)
        drawing.image = FramePixelData::create(width, height);

    mpv_render_frame_info info{};
    const auto timed = nextFrameInfo(api, context, info) &&
                       (info.flags & MPV_RENDER_FRAME_INFO_PRESENT) != 0 &&
                       (info.flags & MPV_RENDER_FRAME_INFO_REDRAW) == 0 && info.target_time > 0;

    {
        // Written in place: the image's own pixels are libmpv's target.
        const auto& pixels = *static_cast<FramePixelData*>(drawing.image.getPixelData());
        int size[2] = {width, height};
        size_t stride = (size_t)pixels.getLineStride();
        int noWait = 0;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                     {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char*>("bgr0")},
                                     {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                     {MPV_RENDER_PARAM_SW_POINTER, pixels.getPixels()},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &noWait},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        api.renderContextRender(context, params);
    }

    if (!show)
        return;

    shownMovie = opened;
    drawing.area = wanted.area;
    drawing.movie = opened;
    drawing.targetTime = timed ? info.target_time : 0;
    drawing.heldForTargetTime = held && timed;
    drawing.renderMilliseconds = juce::Time::getMillisecondCounterHiRes() - start;

    {
        // A frame still waiting now was never shown: this one takes its place.
        const std::lock_guard<std::mutex> hold(lock);
        std::swap(drawing, finished);
        finishedWaiting = true;
    }

    frameFinished();
}
