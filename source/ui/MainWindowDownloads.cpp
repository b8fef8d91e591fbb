// The download list panel.
#include "ui/MainWindow.h"

#include "engine/Core.h"
#include "frame/ModalDialogs.h"

bool MainWindow::appendDownload(int course, const juce::String& movieId, const juce::String& label)
{
    if (core->getNumDownloads() >= maxNumDownloads)
    {
        ModalDialogs::getCurrent().showMessageBox(
            ModalDialogs::Icon::info, TRANS("Download list full"),
            TRANS("Wait for some downloads to complete, then clear the list to free the needed slots"), {},
            this);
        return false;
    }

    return core->appendDownload(core->getCourseId(course), movieId, label, true);
}

juce::String MainWindow::createDownloadLabel(int course, int lesson, int chapter) const
{
    return core->getCourseTitle(course) + ", " + core->getLessonTitle(course, lesson) + ", " +
           juce::String(core->getLessonOrder(course, lesson)) + "." +
           juce::String(core->getChapterOrder(course, lesson, chapter)) + " - " +
           core->getChapterTitle(course, lesson, chapter);
}

void MainWindow::_updateDownloadList()
{
    const int rowCount = juce::jmin(maxNumDownloads, (int)downloadRows.size());

    // The entries as one consistent picture, read under one hold of the
    // engine's lock rather than two per row.
    struct Entry
    {
        Core::DownloadStatus status;
        juce::String label;
        float progress;
    };
    std::vector<Entry> entries;
    {
        const juce::ScopedReadLock readLock(core->getLock());
        const int count = juce::jmin(rowCount, core->getNumDownloads());
        entries.reserve((size_t)count);

        for (int i = 0; i < count; ++i)
            entries.push_back(
                {core->getDownloadStatus(i), core->getDownloadLabel(i), core->getDownloadProgress(i)});
    }

    for (int i = 0; i < rowCount; ++i)
    {
        auto& row = downloadRows[(size_t)i];
        const bool listed = i < (int)entries.size();

        // Showing or hiding a row as it already is costs nothing.
        row.label->setVisible(listed);
        row.progress->setVisible(listed);
        row.remove->setVisible(listed);

        if (!listed)
        {
            row.shownStatus = -1;
            continue;
        }

        const auto& entry = entries[(size_t)i];
        // The label repaints only when its text changes.
        row.label->setText(entry.label, juce::dontSendNotification);

        // A row may now show another entry than before (one above it was
        // removed, or a finished one was cleared and a new one took its
        // place): a downloading entry's bar starts from the entry's own
        // progress, which its progress messages then keep up to date.
        if (entry.status == Core::downloading)
            downloadProgress[i] = juce::jlimit(0.0, 1.0, (double)entry.progress);

        // A row whose entry kept its status keeps its mode: the value of a
        // waiting, completed or failed entry is the one set below.
        if (row.shownStatus == (int)entry.status)
            continue;
        row.shownStatus = (int)entry.status;

        juce::String state; // empty: the bar shows the percentage
        switch (entry.status)
        {
        case Core::waiting:
            downloadProgress[i] = 0.0;
            state = TRANS("Queued");
            break;
        case Core::downloading:
            break;
        case Core::completed:
            downloadProgress[i] = 1.0;
            state = TRANS("Completed");
            break;
        case Core::failed:
            downloadProgress[i] = 1.0;
            state = TRANS("Error");
            break;
        }

        if (state.isEmpty())
            row.progress->setPercentageDisplay(true);
        else
            row.progress->setTextToDisplay(state);
        // What the bar says, for whoever reads the row without seeing it.
        row.progress->getProperties().set("state", state);
    }

    resized();
}

void MainWindow::_onRemoveDownloadButtonClicked(int row)
{
    if (!juce::isPositiveAndBelow(row, juce::jmin(maxNumDownloads, core->getNumDownloads())))
        return;

    const auto status = core->getDownloadStatus(row);

    if (status == Core::completed || status == Core::failed)
    {
        core->removeDownload(row, true);
        return;
    }

    // The question's loop keeps delivering messages: entries may end or move
    // meanwhile, so the row is removed only when it still shows the same entry.
    const auto label = core->getDownloadLabel(row);

    if (!ModalDialogs::getCurrent().showOkCancelBox(ModalDialogs::Icon::info, {},
                                                    TRANS("The download is not complete. Remove it anyway?"),
                                                    TRANS("Yes"), TRANS("No"), this))
        return;

    if (juce::isPositiveAndBelow(row, core->getNumDownloads()) && core->getDownloadLabel(row) == label)
        core->removeDownload(row, true);
}
