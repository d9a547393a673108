// Where a picture of a fixed shape goes in an area of the screen: the largest rectangle of its shape
// that fits, centred, the rest left for black bars. Plain integer geometry, no GL, any thread.
#pragma once

struct ScreenRect {
    int x = 0; // from the surface's left edge
    int y = 0; // from the surface's top edge
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

// The picture of pictureWidth x pictureHeight fitted into area; empty when either is empty.
ScreenRect fitPicture(const ScreenRect& area, int pictureWidth, int pictureHeight);
