#pragma once

#include <QPoint>
#include <QString>

#include <array>
#include <filesystem>
#include <vector>

// A real web browser, Debian's chromium, headless: it plays a video file in a <video> element
// of a small page of ours (videopage.html), draws the first frame into a <canvas> and reports
// what a viewer would see. A fresh browser profile each time, nothing fetched from the network.
class Browser
{
public:
    struct Video
    {
        // Empty when the page could report; else what went wrong (the page's or the browser's words).
        QString error;
        int width = 0, height = 0;
        double duration = 0.0;
        // The colour (red, green, blue) at each point asked for, in the first frame.
        std::vector<std::array<int, 3>> colours;
    };

    // points are pixels of the picture, (0, 0) its top-left corner.
    static Video playVideo(const std::filesystem::path &file, const std::vector<QPoint> &points);
};
