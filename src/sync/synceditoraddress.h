#pragma once

#include <QString>

#include <optional>

// Where debug mode finds the Rocket sync editor: a host and a port, written HOST,
// HOST:PORT, [IPV6] or [IPV6]:PORT (a bare IPv6 address is a host without a port). The
// command line's --sync-editor and the launcher's host field read the same text, so that
// one address is written one way everywhere. The default is the editor on this machine.
struct SyncEditorAddress
{
    static constexpr quint16 DefaultPort = 1338;

    QString host = "localhost";
    quint16 port = DefaultPort;

    bool operator==(const SyncEditorAddress &other) const = default;

    // The address the text names; none when it is no HOST or HOST:PORT (an empty host,
    // a blank in it, a port that is no number from 1 to 65535).
    static std::optional<SyncEditorAddress> parse(const QString &text);
    // HOST:PORT, with brackets around an IPv6 host; parse() reads it back.
    QString text() const;
};
