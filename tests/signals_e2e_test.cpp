#include "support/processes.h"
#include "support/programrun.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

// A cheap production: the frame number in red.
const char *const CountingShader = R"(#version 130
uniform int iFrame;
void main() {
    gl_FragColor = vec4(float(iFrame % 256) / 255.0, 0.5, 0.0, 1.0);
})";

// Brings the program from its launcher into a state; false (with the test failed) when
// the state's window never showed.
using Reach = std::function<bool(ProgramRun &, XDisplay::Window launcher)>;

// Sends the space-separated keys to the launcher one by one and waits up to 60 s for a window
// whose title matches the pattern. It uses EXPECT because ASSERT macros need a void function; the
// caller has to act on the returned false.
bool startMode(ProgramRun &program, XDisplay::Window launcher, const QString &keys, const QString &window)
{
    for (const QString &key : keys.split(' '))
        XDisplay::key(launcher, key);
    const bool shown = XDisplay::waitForWindow(window, 60000).has_value();
    EXPECT_TRUE(shown) << window.toStdString() << " did not show: " << program.errors().toStdString();
    return shown;
}

// A mark in the program's environment, which every process it starts inherits, so that
// what it leaves running can be found.
QByteArray newMark()
{
    return "MORVELIN_SIGNALS_E2E=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
}

// The program with a shader, music and the mark, brought from its launcher where the case
// reaches; false (with the test failed) when a window never showed.
bool startMarked(ProgramRun &program, const char *shader, const QByteArray &mark, const Reach &reach)
{
    program.writeShader(shader);
    Tone::make(program.resources() / "track.mp3", 30.0);
    QProcessEnvironment environment;
    environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
    program.start("dummy", environment);
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    EXPECT_TRUE(launcher) << "no launcher: " << program.errors().toStdString();
    return launcher && reach(program, *launcher);
}

struct Case
{
    const char *name;
    Reach reach;
    int signal;
};

class SignalsEndToEnd : public testing::TestWithParam<Case>
{
};

// A termination signal ends every state in order: the status is 128 + the signal's
// number, and nothing the program started is left running.
TEST_P(SignalsEndToEnd, EndsInOrderWithTheConventionalStatus)
{
    const Case &test = GetParam();
    const QByteArray mark = newMark();
    ProgramRun program;
    ASSERT_TRUE(startMarked(program, CountingShader, mark, test.reach));

    ::kill(pid_t(program.pid()), test.signal);
    ASSERT_TRUE(program.waitForExit(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + test.signal) << program.errors().toStdString();
    EXPECT_TRUE(Processes::noneLeftWith(mark)) << Processes::withEnvironment(mark).join('\n').toStdString();
}

const Reach Launcher = [](ProgramRun &, XDisplay::Window) { return true; };
const Reach Release = [](ProgramRun &program, XDisplay::Window launcher) {
    return startMode(program, launcher, "alt+r alt+s", "^Morvelin by Pallisto$");
};
const Reach Debug = [](ProgramRun &program, XDisplay::Window launcher) {
    return startMode(program, launcher, "alt+d alt+w alt+s", "^Morvelin - Control$");
};
// The export has begun writing: a signal now must leave a valid file (the export tests check it).
const Reach Export = [](ProgramRun &program, XDisplay::Window launcher) {
    if (!startMode(program, launcher, "alt+v alt+s", "^Exporting morvelin-by-pallisto\\.mp4$"))
        return false;
    const QDeadlineTimer deadline(60000);
    while (program.output().isEmpty() && program.running() && !deadline.hasExpired())
        program.waitForExit(100);
    return !program.output().isEmpty();
};

// The names become part of the test names, so they must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    States, SignalsEndToEnd,
    testing::Values(Case{"LauncherInterrupt", Launcher, SIGINT}, Case{"LauncherTerminate", Launcher, SIGTERM},
                    Case{"LauncherHangUp", Launcher, SIGHUP}, Case{"ReleaseInterrupt", Release, SIGINT},
                    Case{"ReleaseTerminate", Release, SIGTERM}, Case{"ReleaseHangUp", Release, SIGHUP},
                    Case{"DebugInterrupt", Debug, SIGINT}, Case{"DebugTerminate", Debug, SIGTERM},
                    Case{"DebugHangUp", Debug, SIGHUP}, Case{"ExportInterrupt", Export, SIGINT},
                    Case{"ExportTerminate", Export, SIGTERM}, Case{"ExportHangUp", Export, SIGHUP}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

// A frame that takes minutes: llvmpipe cuts the loop at 65,535 turns a pixel, which at
// 3840x2160 is some 5 * 10^11 turns a frame.
const char *const EndlessShader = R"(#version 130
uniform float iTime;
void main() {
    float v = 0.0;
    for (int i = 0; i < 100000000; i++)
        v += sin(float(i) + iTime + gl_FragCoord.x);
    gl_FragColor = vec4(fract(v), 0.5, 0.0, 1.0);
})";

// A compile that takes seconds and hundreds of megabytes: the macros expand into an
// expression of 2^17 terms, which Mesa's compiler works through for as long.
const char *const MacroShader = R"(#version 130
uniform float iTime;
#define A(x) (x * 1.0001 + x)
#define B(x) A(A(x))
#define C(x) B(B(x))
#define D(x) C(C(x))
#define E(x) D(D(x))
void main() {
    gl_FragColor = vec4(fract(E(A(iTime))), 0.5, 0.0, 1.0);
})";

// What /proc says of a process: its processor time in seconds (every thread's), its
// resident memory in MB.
double processorSeconds(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(stat)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0.0;
    // utime and stime are the 14th and 15th fields; the 3rd is the first after the name.
    for (int at = 3; at <= 15 && fields >> field; ++at)
        if (at >= 14)
            ticks += std::stod(field);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

double residentMegabytes(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

struct LongWork
{
    const char *name;
    const char *shader;
    QStringList arguments;
    // Whether the program is at the work: a read-back of /proc, for a signal in its midst.
    std::function<bool(qint64 pid)> busy;
    const char *busyText;
    int signal;
};

class SignalsDuringLongWork : public testing::TestWithParam<LongWork>
{
};

const std::string GoodOutput = "a good file from an earlier export\n";

// A termination signal ends the run within the grace whatever holds its render thread
// (or its main thread) in the driver: the status is 128 + the signal's number, one line
// says that the renderer was not waited for, nothing is left running and the file that
// was at the output's name is as it was.
TEST_P(SignalsDuringLongWork, EndsWithinTheGrace)
{
    const LongWork &test = GetParam();
    const QByteArray mark = newMark();
    ProgramRun program;
    program.writeShader(test.shader);
    Tone::make(program.resources() / "track.mp3", 30.0);
    const std::filesystem::path output = program.folder() / "out.mp4";
    std::ofstream(output, std::ios::binary) << GoodOutput;
    QProcessEnvironment environment;
    environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    program.start(test.arguments, environment, {"DISPLAY", "WAYLAND_DISPLAY"});

    const QDeadlineTimer deadline(120000);
    while (program.running() && !test.busy(program.pid()) && !deadline.hasExpired())
        program.waitForExit(50);
    ASSERT_TRUE(program.running()) << "ended before " << test.busyText << ": " << program.errors().toStdString();
    ASSERT_TRUE(test.busy(program.pid())) << "never " << test.busyText << " within 120 s";

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program.pid()), test.signal);
    ASSERT_TRUE(program.waitForExit(60000)) << "the program did not end within 60 s of the signal";
    const qint64 took = ending.elapsed();
    std::cout << test.name << ": ended " << took << " ms after the signal" << std::endl;
    EXPECT_LT(took, ProgramRun::SignalEndBoundMs);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + test.signal) << program.errors().toStdString();
    const QString errors = program.errors();
    EXPECT_EQ(errors.count("ended without waiting for the renderer"), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains("morvelin: " + QString(test.signal == SIGINT ? "SIGINT" : test.signal == SIGTERM ? "SIGTERM" : "SIGHUP")))
        << errors.toStdString();
    EXPECT_TRUE(Processes::noneLeftWith(mark)) << Processes::withEnvironment(mark).join('\n').toStdString();
    std::ifstream kept(output, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(kept)), {});
    EXPECT_TRUE(after == GoodOutput) << "the file at the output's name now holds " << after.size() << " bytes";
}

const auto Drawing = [](qint64 pid) { return processorSeconds(pid) > 3.0; };

class SignalsDuringLongFrames : public testing::TestWithParam<Case>
{
};

// The launcher's modes alike: a frame that takes minutes in the render window does not
// hold the end beyond the grace.
TEST_P(SignalsDuringLongFrames, EndWithinTheGrace)
{
    const Case &test = GetParam();
    const QByteArray mark = newMark();
    ProgramRun program;
    ASSERT_TRUE(startMarked(program, EndlessShader, mark, test.reach));
    const QDeadlineTimer deadline(120000);
    while (program.running() && !Drawing(program.pid()) && !deadline.hasExpired())
        program.waitForExit(50);
    ASSERT_TRUE(program.running() && Drawing(program.pid())) << "never drew for 3 s of processor time";

    QElapsedTimer ending;
    ending.start();
    ::kill(pid_t(program.pid()), test.signal);
    ASSERT_TRUE(program.waitForExit(60000)) << "the program did not end within 60 s of the signal";
    std::cout << test.name << ": ended " << ending.elapsed() << " ms after the signal" << std::endl;
    EXPECT_LT(ending.elapsed(), ProgramRun::SignalEndBoundMs);
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 128 + test.signal) << program.errors().toStdString();
    EXPECT_TRUE(Processes::noneLeftWith(mark)) << Processes::withEnvironment(mark).join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(States, SignalsDuringLongFrames,
                         testing::Values(Case{"ReleaseTerminate", Release, SIGTERM},
                                         Case{"DebugInterrupt", Debug, SIGINT}),
                         [](const testing::TestParamInfo<Case> &info) { return info.param.name; });
const auto Compiling = [](qint64 pid) { return residentMegabytes(pid) > 300.0; };

INSTANTIATE_TEST_SUITE_P(
    Cases, SignalsDuringLongWork,
    testing::Values(
        LongWork{"ExportDrawingTerminate", EndlessShader, {"--export", "out.mp4", "--size", "3840x2160"}, Drawing,
                 "drew for 3 s of processor time", SIGTERM},
        LongWork{"ExportCompilingInterrupt", MacroShader, {"--export", "out.mp4", "--size", "64x36"}, Compiling,
                 "compiled with 300 MB", SIGINT},
        LongWork{"ProfileDrawingHangUp", EndlessShader, {"--profile", "profile.csv", "--size", "3840x2160"},
                 Drawing, "drew for 3 s of processor time", SIGHUP},
        LongWork{"CheckCompilingTerminate", MacroShader, {"--check"}, Compiling, "compiled with 300 MB", SIGTERM}),
    [](const testing::TestParamInfo<LongWork> &info) { return info.param.name; });

} // namespace
