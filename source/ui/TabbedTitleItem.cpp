/*
 * Paints the three tabs and records where each was drawn; itemClicked tests the press against
 * those areas to set the window's list mode, so a press before the first paint, or outside the
 * tabs, changes nothing.
 */
#include "ui/TabbedTitleItem.h"

#include "ui/MainWindow.h"
#include "ui/TreeRowPainting.h"

TabbedTitleItem::TabbedTitleItem(MainWindow* mainWindow_, Core* core_) : mainWindow(mainWindow_), core(core_)
{
    setDrawsInLeftMargin(true);
}

void TabbedTitleItem::paintItem(juce::Graphics& g, int width, int height)
{
    g.setFont(TreeRowPainting::font("Lucida Grande Bold", 13.0f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));

    // In the 34-pixel row the base line is y 23, which is also the bottom line of each
    // 24-pixel-high tab, so the active box stands on it.
    const int baseLine = height - 11;
    // Runs from the tree's left edge to the first tab's left side at -5.
    g.drawHorizontalLine(baseLine, (float)-getItemPosition(false).getX(), -5.0f);

    auto drawTab = [&g](juce::Rectangle<int> r, const juce::String& text, bool active)
    {
        g.drawText(text, r, juce::Justification::centred, false);
        if (active)
            g.drawRect(r, 1);
        else
            g.drawHorizontalLine(r.getBottom() - 1, (float)r.getX(), (float)r.getRight());
    };

    juce::Rectangle<int> r(-5, 0, 77, height - 10);
    allTabArea = r;
    drawTab(r, TRANS("TUTORIALS"), mainWindow->areAllChaptersListed());

    // The tabs lie side by side: -5 to 72, 72 to 172, then 172 to 249.
    r = r.withX(r.getRight()).withWidth(100);
    ownTabArea = r;
    drawTab(r, TRANS("MY TUTORIALS"), mainWindow->areOnlyOwnCoursesListed());

    r = r.withX(r.getRight()).withWidth(77);
    favoritesTabArea = r;
    drawTab(r, TRANS("FAVORITES"), mainWindow->areOnlyFavoriteChaptersListed());

    // The base line goes on from the last tab to the row's end.
    g.drawHorizontalLine(r.getBottom() - 1, (float)r.getRight(), (float)width);
}

void TabbedTitleItem::itemClicked(const juce::MouseEvent& e)
{
    const auto inUse = mainWindow->useTreeRow();

    const auto p = e.getPosition();

    if (allTabArea.contains(p))
        mainWindow->setTreeViewMode(MainWindow::allChapters);
    else if (ownTabArea.contains(p))
        mainWindow->setTreeViewMode(MainWindow::onlyOwnCourses);
    else if (favoritesTabArea.contains(p))
        mainWindow->setTreeViewMode(MainWindow::onlyFavoriteChapters);
}
