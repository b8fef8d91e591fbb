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
    if (downloadList == nullptr)
        return;

    const int count = core->getNumDownloads();
    auto& rows = downloadList->getRoot();

    for (int i = 0; i < maxNumDownloads; ++i)
    {
        auto* labelNode = rows.getContainedChild(juce::String::formatted("downloadLabel;%d", i));
        auto* progressNode = rows.getContainedChild(juce::String::formatted("downloadProgress;%d", i));
        auto* removeNode = rows.getContainedChild(juce::String::formatted("downloadRemove;%d", i));

        if (labelNode == nullptr || progressNode == nullptr || removeNode == nullptr)
            continue;

        auto* label = dynamic_cast<juce::Label*>(labelNode->getComponent());
        auto* progress = dynamic_cast<juce::ProgressBar*>(progressNode->getComponent());
        auto* remove = removeNode->getComponent();
        const bool listed = i < count;

        if (label == nullptr || progress == nullptr || remove == nullptr)
            continue;

        label->setVisible(listed);
        progress->setVisible(listed);
        remove->setVisible(listed);

        if (!listed)
            continue;

        juce::String state; // empty: the bar shows the percentage
        switch (core->getDownloadStatus(i))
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
            progress->setPercentageDisplay(true);
        else
            progress->setTextToDisplay(state);
        // What the bar says, for whoever reads the row without seeing it.
        progress->getProperties().set("state", state);

        label->setText(core->getDownloadLabel(i), juce::dontSendNotification);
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
