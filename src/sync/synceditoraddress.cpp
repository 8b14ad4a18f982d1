/*
 * Turns the written form of an editor's address into host and port and back, refusing text that is
 * ambiguous or out of range.
 */
#include "sync/synceditoraddress.h"

#include <QRegularExpression>

std::optional<SyncEditorAddress> SyncEditorAddress::parse(const QString &text)
{
    SyncEditorAddress address;
    std::optional<QString> port;
    // For [::1]:1338 the closing bracket is at 4, the host is ::1, and the rest, :1338, gives the
    // port. Anything but a colon after the bracket is refused.
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return std::nullopt;
        address.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return std::nullopt;
            port = rest.mid(1);
        }
    } else if (text.count(':') == 1) {
        // Only a single colon separates a port; with more, as in ::1, the whole text is the host.
        address.host = text.section(':', 0, 0);
        port = text.section(':', 1);
    } else {
        address.host = text;
    }
    // A bracket belongs around an IPv6 host, never in a host's name.
    static const QRegularExpression refused("[\\s\\[\\]]");
    if (address.host.trimmed().isEmpty() || address.host.contains(refused))
        return std::nullopt;
    if (port) {
        // toInt() alone would accept a sign, as in +80. An empty port, as in "host:", fails here
        // too.
        static const QRegularExpression digits("^[0-9]+$");
        bool ok = false;
        const int value = port->toInt(&ok, 10);
        if (!digits.match(*port).hasMatch() || !ok || value < 1 || value > 65535)
            return std::nullopt;
        address.port = quint16(value);
    }
    return address;
}

QString SyncEditorAddress::text() const
{
    const QString shown = host.contains(':') ? "[" + host + "]" : host;
    return shown + ":" + QString::number(port);
}
