#pragma once

#include <QByteArray>
#include <QProcess>
#include <QStringList>

// An X server of a test's own (Xvfb), which picks a free display itself (-displayfd).
// Several servers starting at one moment may fail to compile their keyboard map and end at
// once; such a start is tried again, a few times, before it counts as a failure.
class XvfbServer
{
public:
    static constexpr int Attempts = 3;

    // Xvfb's arguments after -displayfd. Throws std::runtime_error with the server's own
    // words when no attempt starts.
    explicit XvfbServer(const QStringList &arguments);
    ~XvfbServer();
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;

    // The display's number, as DISPLAY takes it after the colon.
    const QByteArray &number() const { return _number; }

private:
    QProcess _server;
    QByteArray _number;
};
