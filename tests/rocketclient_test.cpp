// The client against a small editor written for these tests: a QTcpServer on 127.0.0.1
// that records what each connection sends and sends what a case gives it, well-behaved
// or hostile. Every wait is for something the editor or the client reports.

#include "sync/rocketclient.h"
#include "sync/syncstore.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int WaitMs = 5000;
constexpr int RetryMs = 20;

QByteArray u8(int value)
{
    return QByteArray(1, char(value));
}

QByteArray u32(quint32 value)
{
    return QByteArray::fromHex(QByteArray::number(value, 16).rightJustified(8, '0'));
}

QByteArray setKey(quint32 track, quint32 row, float value, int interpolation)
{
    return u8(0) + u32(track) + u32(row) + u32(std::bit_cast<quint32>(value)) + u8(interpolation);
}

QByteArray getTracks(const QStringList &names)
{
    QByteArray bytes;
    for (const QString &name : names)
        bytes += RocketProtocol::getTrack(name);
    return bytes;
}

// The editor's side: every connection the client makes, with the bytes it has sent.
class FakeEditor : public QObject
{
public:
    struct Peer
    {
        QTcpSocket *socket = nullptr;
        QByteArray received;
    };

    FakeEditor()
    {
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = _server.nextPendingConnection()) {
                auto peer = std::make_unique<Peer>();
                peer->socket = socket;
                connect(socket, &QTcpSocket::readyRead, this, [socket, p = peer.get()] { p->received += socket->readAll(); });
                _peers.push_back(std::move(peer));
            }
        });
    }

    bool listen(quint16 port = 0) { return _server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return _server.serverPort(); }

    // The index-th connection (from 0), once the client has made it.
    Peer *peer(std::size_t index)
    {
        if (!QTest::qWaitFor([&] { return _peers.size() > index; }, WaitMs))
            return nullptr;
        return _peers[index].get();
    }

    static bool waitForBytes(Peer &peer, qsizetype count)
    {
        return QTest::qWaitFor([&] { return peer.received.size() >= count; }, WaitMs);
    }

    // Waits for the greeting and answers it; the bytes after it stay in received.
    static bool greet(Peer &peer)
    {
        const QByteArray greeting = RocketProtocol::greeting();
        if (!waitForBytes(peer, greeting.size()) || !peer.received.startsWith(greeting))
            return false;
        peer.received.remove(0, greeting.size());
        peer.socket->write(RocketProtocol::greetingAnswer());
        return true;
    }

private:
    QTcpServer _server;
    std::vector<std::unique_ptr<Peer>> _peers;
};

class RocketClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(_editor.listen());
        _client = std::make_unique<RocketClient>("127.0.0.1", _editor.port());
        _client->setRetryInterval(RetryMs);
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(_editor.port()); }

    // Starts the client with tracks and completes the handshake of its first connection.
    FakeEditor::Peer *connectWith(const QStringList &tracks)
    {
        _client->setTracks(tracks);
        QSignalSpy connected(_client.get(), &RocketClient::connected);
        _client->start();
        FakeEditor::Peer *peer = _editor.peer(0);
        if (!peer || !FakeEditor::greet(*peer) || !(connected.count() == 1 || connected.wait(WaitMs)))
            return nullptr;
        const QByteArray asked = getTracks(tracks);
        if (!FakeEditor::waitForBytes(*peer, asked.size()) || peer->received != asked)
            return nullptr;
        peer->received.clear();
        return peer;
    }

    // Asks for one more track and waits for it, so that everything the client sent before
    // has arrived (TCP keeps the order); returns what came before it.
    QByteArray sentBefore(FakeEditor::Peer &peer, const QString &marker)
    {
        _client->requestTrack(marker);
        const QByteArray end = RocketProtocol::getTrack(marker);
        if (!QTest::qWaitFor([&] { return peer.received.endsWith(end); }, WaitMs))
            return "(the marker never came)";
        QByteArray before = peer.received.chopped(end.size());
        peer.received.clear();
        return before;
    }

    FakeEditor _editor;
    std::unique_ptr<RocketClient> _client;
};

} // namespace

TEST_F(RocketClientTest, GreetsAndAsksForEveryTrackInOrder)
{
    testing::internal::CaptureStdout();
    FakeEditor::Peer *peer = connectWith({"camera:x", "camera:y", "fade"});
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(peer);
    EXPECT_TRUE(_client->isConnected());
    EXPECT_EQ(out, "Connected to the sync editor at " + address() + "\n");

    // A track added later is asked for at once; one already asked for is not asked again,
    // whether added again or named again in a new list.
    _client->requestTrack("flash");
    _client->requestTrack("fade");
    _client->setTracks({"camera:y", "glow", "flash"});
    EXPECT_EQ(sentBefore(*peer, "end"), getTracks({"flash", "glow"}));
}

TEST_F(RocketClientTest, EditorCommandsArriveAsSignalsNamingTheTrack)
{
    FakeEditor::Peer *peer = connectWith({"a", "b"});
    ASSERT_TRUE(peer);
    _client->requestTrack("c");
    ASSERT_TRUE(FakeEditor::waitForBytes(*peer, RocketProtocol::getTrack("c").size()));

    QSignalSpy keys(_client.get(), &RocketClient::keySet);
    QSignalSpy deletions(_client.get(), &RocketClient::keyDeleted);
    QSignalSpy rows(_client.get(), &RocketClient::rowRequested);
    QSignalSpy pauses(_client.get(), &RocketClient::pauseRequested);
    QSignalSpy saves(_client.get(), &RocketClient::saveRequested);

    const QByteArray stream = setKey(1, 16, -2.5f, 2) + setKey(2, 0, 1e30f, 3) + u8(1) + u32(0) + u32(9)
        + u8(3) + u32(2048) + u8(4) + u8(1) + u8(4) + u8(0) + u8(5);
    // Written in two pieces cut inside the first key, and flushed between them.
    peer->socket->write(stream.first(6));
    ASSERT_TRUE(peer->socket->waitForBytesWritten(WaitMs));
    peer->socket->write(stream.sliced(6));
    ASSERT_TRUE(saves.wait(WaitMs));

    ASSERT_EQ(keys.count(), 2);
    EXPECT_EQ(keys[0], (QVariantList{QString("b"), 16, -2.5f, 2}));
    EXPECT_EQ(keys[1], (QVariantList{QString("c"), 0, 1e30f, 3}));
    ASSERT_EQ(deletions.count(), 1);
    EXPECT_EQ(deletions[0], (QVariantList{QString("a"), 9}));
    ASSERT_EQ(rows.count(), 1);
    EXPECT_EQ(rows[0][0].toInt(), 2048);
    ASSERT_EQ(pauses.count(), 2);
    EXPECT_TRUE(pauses[0][0].toBool());
    EXPECT_FALSE(pauses[1][0].toBool());
    EXPECT_EQ(saves.count(), 1);
}

// Given the run's tracks, the client asks for those its shader uses, and the editor's
// keys land in them with no one in between; a shader built later adds its tracks.
TEST_F(RocketClientTest, KeysGoStraightIntoTheStoreItWasGiven)
{
    const auto store = std::make_shared<SyncStore>(SyncTracks{}, Tempo{60.0, 4, 1});
    store->use({"a", "b"});
    _client = std::make_unique<RocketClient>("127.0.0.1", _editor.port(), store);
    _client->setRetryInterval(RetryMs);
    EXPECT_EQ(_client->tracks(), (QStringList{"a", "b"}));
    FakeEditor::Peer *peer = connectWith({"a", "b"});
    ASSERT_TRUE(peer);
    store->use({"a", "b", "c"});
    ASSERT_TRUE(FakeEditor::waitForBytes(*peer, RocketProtocol::getTrack("c").size()));
    EXPECT_EQ(peer->received, RocketProtocol::getTrack("c"));

    QSignalSpy keys(_client.get(), &RocketClient::keySet);
    QSignalSpy deletions(_client.get(), &RocketClient::keyDeleted);
    // b: 4 at row 2 (two seconds at one row a second), c: 7 at row 0 then deleted, a: 1 at 0.
    peer->socket->write(setKey(1, 2, 4.0f, 0) + setKey(2, 0, 7.0f, 0) + setKey(0, 0, 1.0f, 0) + u8(1) + u32(2) +
                        u32(0));
    ASSERT_TRUE(deletions.wait(WaitMs));
    EXPECT_EQ(keys.count(), 3);
    std::vector<float> values;
    store->valuesAt(store->handles({"a", "b", "c"}), 2.0, values);
    EXPECT_EQ(values, (std::vector<float>{1.0f, 4.0f, 0.0f}));

    // The tracks' file read anew holds the tracks elsewhere (the shader's, emptied, after
    // its own): the editor's track numbers still mean the tracks it asked for.
    SyncTracks file;
    file.track("z").setKey({0, 9.0f, SyncTrack::Interpolation::Step});
    file.track("c");
    store->setTracks(file);
    peer->socket->write(setKey(1, 0, 5.0f, 0));
    ASSERT_TRUE(keys.wait(WaitMs));
    store->valuesAt(store->handles({"a", "b", "c", "z"}), 0.0, values);
    EXPECT_EQ(values, (std::vector<float>{0.0f, 5.0f, 0.0f, 9.0f}));
}

// The editor's stream is trusted up to its first fault: a key received whole before a bad
// command, in the same read, stays in the store once the editor has been dropped.
TEST_F(RocketClientTest, KeysBeforeABadCommandInTheSameReadStayWhenTheEditorIsDropped)
{
    struct Tail
    {
        const char *name;
        QByteArray bytes;
        bool closes;
        std::string cause;
    };
    const Tail tails[] = {
        {"bad interpolation", setKey(0, 0, 9.0f, 9), false, "interpolation 9 is not one of 0 to 3"},
        {"cut in a command", setKey(0, 0, 9.0f, 0).first(5), true, "the connection ended in the middle of a command"},
    };
    for (const Tail &tail : tails) {
        SCOPED_TRACE(tail.name);
        const auto store = std::make_shared<SyncStore>(SyncTracks{}, Tempo{60.0, 4, 1});
        store->use({"a"});
        FakeEditor editor;
        ASSERT_TRUE(editor.listen());
        _client = std::make_unique<RocketClient>("127.0.0.1", editor.port(), store);
        _client->setRetryInterval(RetryMs);
        _client->setTracks({"a"});
        QSignalSpy connected(_client.get(), &RocketClient::connected);
        QSignalSpy disconnected(_client.get(), &RocketClient::disconnected);
        _client->start();
        FakeEditor::Peer *peer = editor.peer(0);
        ASSERT_TRUE(peer && FakeEditor::greet(*peer) && (connected.count() == 1 || connected.wait(WaitMs)));
        ASSERT_TRUE(FakeEditor::waitForBytes(*peer, getTracks({"a"}).size()));

        testing::internal::CaptureStderr();
        peer->socket->write(setKey(0, 0, 3.0f, 0) + tail.bytes);
        if (tail.closes)
            peer->socket->disconnectFromHost();
        const bool dropped = disconnected.wait(WaitMs);
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(dropped);
        EXPECT_NE(err.find(tail.cause), std::string::npos) << err;
        std::vector<float> values;
        store->valuesAt(store->handles({"a"}), 0.0, values);
        EXPECT_EQ(values, std::vector<float>{3.0f});
        _client.reset();
    }
}

TEST_F(RocketClientTest, SendsARowOnlyWhenItChanges)
{
    _client->sendRow(1); // no editor yet: nothing to send, nothing remembered
    FakeEditor::Peer *peer = connectWith({"a"});
    ASSERT_TRUE(peer);
    for (int row : {1, 1, 2, 2, 2, 1, 0, 0})
        _client->sendRow(row);
    EXPECT_EQ(sentBefore(*peer, "end"),
              RocketProtocol::setRow(1) + RocketProtocol::setRow(2) + RocketProtocol::setRow(1) + RocketProtocol::setRow(0));

    // A new editor has been told no row yet.
    peer->socket->close();
    FakeEditor::Peer *next = _editor.peer(1);
    ASSERT_TRUE(next && FakeEditor::greet(*next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return _client->isConnected(); }, WaitMs));
    _client->sendRow(0);
    EXPECT_EQ(sentBefore(*next, "end2"), getTracks({"a", "end"}) + RocketProtocol::setRow(0));
}

TEST_F(RocketClientTest, ReconnectsWhenTheEditorCloses)
{
    FakeEditor::Peer *peer = connectWith({"a", "b"});
    ASSERT_TRUE(peer);
    _client->requestTrack("late");
    QSignalSpy disconnected(_client.get(), &RocketClient::disconnected);
    QSignalSpy connected(_client.get(), &RocketClient::connected);

    testing::internal::CaptureStdout();
    peer->socket->close();
    FakeEditor::Peer *next = _editor.peer(1);
    const bool greeted = next && FakeEditor::greet(*next);
    const bool reconnected = greeted && connected.wait(WaitMs);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(reconnected);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_EQ(out, "Lost the sync editor at " + address() + "\nConnected to the sync editor at " + address() + "\n");

    // The new editor numbers the tracks afresh, the late one included, in the same order.
    const QByteArray asked = getTracks({"a", "b", "late"});
    ASSERT_TRUE(FakeEditor::waitForBytes(*next, asked.size()));
    EXPECT_EQ(next->received, asked);
    QSignalSpy keys(_client.get(), &RocketClient::keySet);
    next->socket->write(setKey(2, 4, 0.5f, 1));
    ASSERT_TRUE(keys.wait(WaitMs));
    EXPECT_EQ(keys[0], (QVariantList{QString("late"), 4, 0.5f, 1}));
}

TEST_F(RocketClientTest, DropsAnEditorThatFallsTooFarBehindWhatIsSent)
{
    FakeEditor::Peer *peer = connectWith({"a"});
    ASSERT_TRUE(peer);
    QSignalSpy disconnected(_client.get(), &RocketClient::disconnected);

    // Rows sent faster than any socket drains them, without a turn of the event loop:
    // past MaxBufferedBytes waiting to be sent, the client gives up on this editor.
    testing::internal::CaptureStderr();
    const int rows = int(RocketClient::MaxBufferedBytes / RocketProtocol::setRow(0).size()) + 2;
    for (int row = 0; row < rows; ++row)
        _client->sendRow(row);
    const bool dropped = !_client->isConnected();
    FakeEditor::Peer *next = _editor.peer(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dropped);
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_TRUE(err.starts_with("morvelin: dropped the sync editor at " + address() + ": it has not read the last ")) << err;
    ASSERT_TRUE(next && FakeEditor::greet(*next));
    EXPECT_TRUE(QTest::qWaitFor([&] { return _client->isConnected(); }, WaitMs));
}

TEST(RocketClientAbsentEditorTest, ConnectsOnceTheEditorStartsListening)
{
    // A port that was free a moment ago, with nothing listening on it.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    RocketClient client("127.0.0.1", port);
    client.setRetryInterval(RetryMs);
    client.setTracks({"a"});
    client.start();
    auto *attempt = client.findChild<QTcpSocket *>();
    ASSERT_TRUE(attempt);
    QSignalSpy refused(attempt, &QTcpSocket::errorOccurred);
    ASSERT_TRUE(refused.wait(WaitMs));
    EXPECT_EQ(refused[0][0].value<QAbstractSocket::SocketError>(), QAbstractSocket::ConnectionRefusedError);
    EXPECT_FALSE(client.isConnected());

    FakeEditor editor;
    ASSERT_TRUE(editor.listen(port));
    QSignalSpy connected(&client, &RocketClient::connected);
    FakeEditor::Peer *peer = editor.peer(0);
    ASSERT_TRUE(peer && FakeEditor::greet(*peer));
    ASSERT_TRUE(connected.wait(WaitMs));
    ASSERT_TRUE(FakeEditor::waitForBytes(*peer, getTracks({"a"}).size()));
    EXPECT_EQ(peer->received, getTracks({"a"}));
}

namespace {

struct HostileEditor
{
    std::string name;
    bool greets;          // answers the greeting before it misbehaves
    QByteArray bytes;     // then sends these
    bool closes;          // and then closes the connection
    std::string cause;
};

// Failures name the case, not its bytes.
void PrintTo(const HostileEditor &value, std::ostream *os)
{
    *os << value.name;
}

class RocketClientHostileEditorTest : public RocketClientTest, public testing::WithParamInterface<HostileEditor>
{
};

} // namespace

TEST_P(RocketClientHostileEditorTest, IsDroppedAndAGoodEditorIsReachedNext)
{
    const HostileEditor &hostile = GetParam();
    _client->setAnswerTimeout(200);
    _client->setTracks({"a", "b"});
    QSignalSpy connected(_client.get(), &RocketClient::connected);
    QSignalSpy disconnected(_client.get(), &RocketClient::disconnected);

    testing::internal::CaptureStderr();
    _client->start();
    FakeEditor::Peer *peer = _editor.peer(0);
    bool ok = peer != nullptr;
    if (ok && hostile.greets)
        ok = FakeEditor::greet(*peer) && connected.wait(WaitMs);
    if (ok) {
        peer->socket->write(hostile.bytes);
        if (hostile.closes)
            peer->socket->disconnectFromHost();
    }
    FakeEditor::Peer *next = ok ? _editor.peer(1) : nullptr;
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(next) << err;

    EXPECT_EQ(err, "morvelin: dropped the sync editor at " + address() + ": " + hostile.cause + "\n");
    EXPECT_EQ(disconnected.count(), hostile.greets ? 1 : 0);

    ASSERT_TRUE(FakeEditor::greet(*next));
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected.count() == (hostile.greets ? 2 : 1); }, WaitMs));
    QSignalSpy keys(_client.get(), &RocketClient::keySet);
    next->socket->write(setKey(1, 3, 2.0f, 0));
    ASSERT_TRUE(keys.wait(WaitMs));
    EXPECT_EQ(keys[0], (QVariantList{QString("b"), 3, 2.0f, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Editors, RocketClientHostileEditorTest,
    testing::Values(
        HostileEditor{"GarbageForAnAnswer", false, QByteArray::fromHex("00ff13ee"), false,
                      "it did not answer the greeting with \"hello, demo!\""},
        HostileEditor{"WrongAnswer", false, "hello, demo?", false,
                      "it did not answer the greeting with \"hello, demo!\""},
        HostileEditor{"AnswerCutShort", false, "hello, de", true,
                      "the connection ended in the middle of its answer to the greeting"},
        HostileEditor{"Silent", false, "", false, "it did not answer the greeting within 200 ms"},
        HostileEditor{"GarbageCommand", true, QByteArray::fromHex("09deadbeef"), false, "unknown command byte 0x09"},
        HostileEditor{"TrackNeverAskedFor", true, setKey(2, 0, 1.0f, 0), false,
                      "track 2 was never asked for (2 asked for so far)"},
        HostileEditor{"Interpolation7", true, setKey(0, 0, 1.0f, 7), false, "interpolation 7 is not one of 0 to 3"},
        HostileEditor{"NotANumber", true, u8(0) + u32(0) + u32(0) + u32(0x7fc00000) + u8(0), false,
                      "key value 0x7fc00000 is not a finite number"},
        // A quarter of a megabyte of saves, far more than one read may hold.
        HostileEditor{"Flood", true, QByteArray(256 * 1024, char(RocketProtocol::SaveTracksCommand)), false,
                      "it sent more than 10000 commands at once"},
        HostileEditor{"CutInsideAKey", true, setKey(0, 1, 1.0f, 0).first(7), true,
                      "the connection ended in the middle of a command"}),
    [](const testing::TestParamInfo<HostileEditor> &info) { return info.param.name; });
