#pragma once

class MarkerComponent;

// What a marker triangle along the position bar reports to the window.
class MarkerComponentListener
{
public:
    virtual ~MarkerComponentListener() = default;

    virtual void markerClicked(MarkerComponent* marker) = 0;
    virtual void markerDeleteTriggered(MarkerComponent* marker) = 0;
    virtual void markerRenameTriggered(MarkerComponent* marker) = 0;
};
