/*
 * Runs Xvfb as a child process for the object's lifetime and reads the display number it prints on
 * standard output, starting it again if it ends without one.
 */
#include "support/xvfbserver.h"

#include <stdexcept>
#include <string>

XvfbServer::XvfbServer(const QStringList &arguments)
{
    std::string failures;
    for (int attempt = 1; attempt <= Attempts; ++attempt) {
        _server.start("Xvfb", QStringList{"-displayfd", "1"} + arguments);
        // The server writes its display's number once it accepts connections.
        while (_server.state() != QProcess::NotRunning && !_server.canReadLine())
            _server.waitForReadyRead(1000);
        // A server that ended early leaves an empty line here; otherwise "99\n" becomes "99".
        _number = _server.readLine().trimmed();
        if (!_number.isEmpty())
            return;
        _server.waitForFinished(10000);
        failures += "\nattempt " + std::to_string(attempt) + ": " + _server.readAllStandardError().toStdString();
    }
    throw std::runtime_error("Xvfb did not start:" + failures);
}

XvfbServer::~XvfbServer()
{
    _server.terminate();
    _server.waitForFinished(10000);
}
