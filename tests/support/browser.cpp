/*
 * Plays a video in headless chromium by handing a local page its inputs through the URL's query
 * and reading the answer back out of the dumped DOM. The page leaves a JSON object in its result
 * element, which becomes the Video. Each failure on the way returns early with only the error set.
 */
#include "browser.h"

#include "command.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

Browser::Video Browser::playVideo(const std::filesystem::path &file, const std::vector<QPoint> &points)
{
    Video video;
    QTemporaryDir profile;
    if (!profile.isValid()) {
        video.error = "no temporary folder for the browser's profile";
        return video;
    }
    // The points (0, 0) and (10, 20) travel as "0,0;10,20".
    QStringList pointTexts;
    for (const QPoint &point : points)
        pointTexts << QString("%1,%2").arg(point.x()).arg(point.y());
    QUrl page = QUrl::fromLocalFile(MORVELIN_VIDEO_PAGE);
    QUrlQuery query;
    query.addQueryItem("video", QUrl::fromLocalFile(QString::fromStdString(std::filesystem::absolute(file).string()))
                                    .toString(QUrl::FullyEncoded));
    query.addQueryItem("points", pointTexts.join(';'));
    page.setQuery(query);

    // The virtual time budget lets the page's loading and decoding run, then the browser
    // dumps the page as it stands; the timeout only guards against a browser that hangs.
    const auto dumped = Command::run({"timeout", "180", "chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
                                      "--allow-file-access-from-files", "--autoplay-policy=no-user-gesture-required",
                                      "--virtual-time-budget=20000", "--disable-background-networking",
                                      "--disable-component-update", "--disable-sync", "--no-first-run", "--log-level=3",
                                      "--user-data-dir=" + profile.path().toStdString(), "--dump-dom",
                                      page.toString(QUrl::FullyEncoded).toStdString()});
    const QString dom = QString::fromStdString(dumped.text);
    // The dot does not match a newline, so the page's result has to stand on one line.
    const auto found = QRegularExpression("<pre id=\"result\">(.*)</pre>").match(dom);
    // A run that timeout cuts short exits with 124, and one that could not start gives -1; both
    // end here.
    if (dumped.exitCode != 0 || !found.hasMatch()) {
        video.error = QString("chromium exited with %1 and no result in the page").arg(dumped.exitCode);
        return video;
    }
    // The dump escapes the text's markup characters.
    QString text = found.captured(1);
    // The ampersand comes last: "&amp;lt;" must become the text "&lt;", whereas replacing it first
    // would go on to make "<".
    text.replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&");
    const QJsonObject result = QJsonDocument::fromJson(text.toUtf8()).object();
    // Text that is not a JSON object parses to an empty one, so the raw text is then passed on as
    // the error.
    if (result.isEmpty() || result.contains("error")) {
        video.error = result.isEmpty() ? "the page reported: " + text : result["error"].toString();
        return video;
    }
    video.width = result["width"].toInt();
    video.height = result["height"].toInt();
    video.duration = result["duration"].toDouble();
    for (const auto &colour : result["colours"].toArray()) {
        const QJsonArray channels = colour.toArray();
        video.colours.push_back({channels[0].toInt(), channels[1].toInt(), channels[2].toInt()});
    }
    return video;
}
