#include "picture_fit.h"

ScreenRect fitPicture(const ScreenRect& area, int pictureWidth, int pictureHeight) {
    if (area.width <= 0 || area.height <= 0 || pictureWidth <= 0 || pictureHeight <= 0)
        return ScreenRect{area.x, area.y, 0, 0};
    // Products in 64 bits, so that the comparison of the two shapes is exact; sizes rounded to the
    // nearest pixel.
    int fitWidth = area.width;
    int fitHeight = area.height;
    if (static_cast<long long>(area.width) * pictureHeight >
        static_cast<long long>(area.height) * pictureWidth) {
        fitWidth = static_cast<int>((static_cast<long long>(area.height) * pictureWidth + pictureHeight / 2) /
                                    pictureHeight);
    } else {
        fitHeight = static_cast<int>((static_cast<long long>(area.width) * pictureHeight + pictureWidth / 2) /
                                     pictureWidth);
    }
    // An odd pixel of the bars goes to the left and the top: GL counts rows from the bottom, and
    // the picture has always been centred by halving the bars there.
    return ScreenRect{area.x + (area.width - fitWidth) / 2, area.y + (area.height - fitHeight + 1) / 2,
                      fitWidth, fitHeight};
}
