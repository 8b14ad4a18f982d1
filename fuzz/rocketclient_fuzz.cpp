// The client's state machine behind the decoder, against an editor on a loopback socket
// of this process that sends the fuzzer's bytes (the answer to the greeting included) in
// chunks whose sizes the input's end chooses, then hangs up. Whatever it sends, the
// client ends the connection within a bound, asks only for its tracks, reports keys of
// those tracks only, and leaves the store holding exactly the keys it reported.

#include "sync/rocketclient.h"
#include "sync/syncstore.h"
#include "scratchfolder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <iostream>
#include <map>
#include <streambuf>

namespace {

// The longest the client may take to end a connection the editor has closed.
constexpr int EndBoundMs = 5000;

const QStringList Tracks = {"camera:x", "fog", "\xc3\xa9t\xc3\xa9"};

// Runs the event loop until done() holds; false once the bound has passed.
template<typename Done>
bool waitFor(Done done, int boundMs = EndBoundMs)
{
    QDeadlineTimer deadline(boundMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

class Discard : public std::streambuf
{
protected:
    int overflow(int c) override { return c; }
};

struct Fixture
{
    QCoreApplication *application;
    QTcpServer server;

    Fixture()
    {
        static int argc = 1;
        static char name[] = "rocketclient";
        static char *argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        if (!server.listen(QHostAddress::LocalHost)) {
            std::fprintf(stderr, "cannot listen on 127.0.0.1: %s\n", qPrintable(server.errorString()));
            std::abort();
        }
        // The client's lines about each editor it drops would drown libFuzzer's own.
        static Discard discard;
        std::cout.rdbuf(&discard);
        std::cerr.rdbuf(&discard);
    }
};

Fixture &fixture()
{
    static Fixture *made = new Fixture;
    return *made;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    FuzzedDataProvider input(data, size);
    std::vector<QByteArray> chunks;
    while (input.remaining_bytes() > 0) {
        const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(1, 256);
        const std::string bytes = input.ConsumeBytesAsString(length);
        chunks.emplace_back(bytes.data(), qsizetype(bytes.size()));
    }

    auto store = std::make_shared<SyncStore>();
    std::vector<std::string> names;
    for (const QString &track : Tracks)
        names.push_back(track.toStdString());
    store->use(names);
    // What the signals told, to compare with the store afterwards.
    std::map<std::string, std::map<int, SyncTrack::Key>> told;
    {
        RocketClient client("127.0.0.1", f.server.serverPort(), store);
        client.setRetryInterval(24 * 3600 * 1000);
        QObject::connect(&client, &RocketClient::keySet, [&](const QString &track, int row, float value, int interpolation) {
            FUZZ_ASSERT(Tracks.contains(track));
            FUZZ_ASSERT(row >= 0 && std::isfinite(value) && interpolation >= 0 && interpolation <= 3);
            told[track.toStdString()][row] = {row, value, SyncTrack::Interpolation(interpolation)};
        });
        QObject::connect(&client, &RocketClient::keyDeleted, [&](const QString &track, int row) {
            FUZZ_ASSERT(Tracks.contains(track));
            FUZZ_ASSERT(row >= 0);
            told[track.toStdString()].erase(row);
        });
        QObject::connect(&client, &RocketClient::rowRequested, [](int row) { FUZZ_ASSERT(row >= 0); });
        client.start();

        FUZZ_ASSERT(waitFor([&] { return f.server.hasPendingConnections(); }));
        QTcpSocket *editor = f.server.nextPendingConnection();
        QByteArray received;
        const auto receive = [&] { received += editor->readAll(); };
        QObject::connect(editor, &QTcpSocket::readyRead, receive);
        const QByteArray greeting = RocketProtocol::greeting();
        FUZZ_ASSERT(waitFor([&] { receive(); return received.size() >= greeting.size(); }));
        FUZZ_ASSERT(received.startsWith(greeting));

        for (const QByteArray &chunk : chunks) {
            if (editor->state() != QAbstractSocket::ConnectedState)
                break;
            editor->write(chunk);
            editor->flush();
            QCoreApplication::processEvents();
        }
        editor->disconnectFromHost();
        // The client has ended the connection once its socket is gone.
        const bool ended = waitFor([&] { return client.findChildren<QTcpSocket *>().isEmpty(); });
        if (!ended) {
            std::fprintf(stderr, "the client did not end the connection within %d ms of the editor hanging up\n",
                         EndBoundMs);
            std::abort();
        }
        FUZZ_ASSERT(!client.isConnected());

        receive();
        // It greeted, then asked for its tracks, each once and in order: nothing else.
        QByteArray asked;
        for (const QString &track : Tracks)
            asked += RocketProtocol::getTrack(track);
        const QByteArray after = received.mid(greeting.size());
        FUZZ_ASSERT(asked.startsWith(after));
        delete editor;
    }

    const SyncTracks tracks = store->tracks();
    for (const SyncTrack &track : tracks.tracks()) {
        const auto keys = told.find(track.name());
        FUZZ_ASSERT(track.keys().size() == (keys == told.end() ? 0 : keys->second.size()));
        for (const SyncTrack::Key &key : track.keys())
            FUZZ_ASSERT(keys->second.at(key.row) == key);
    }
    return 0;
}
