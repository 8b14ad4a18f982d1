#include "support/processes.h"
#include "support/programrun.h"
#include "support/tone.h"
#include "support/xdisplay.h"

#include <QDeadlineTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <signal.h>

#include <functional>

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

bool startMode(ProgramRun &program, XDisplay::Window launcher, const QString &keys, const QString &window)
{
    for (const QString &key : keys.split(' '))
        XDisplay::key(launcher, key);
    const bool shown = XDisplay::waitForWindow(window, 60000).has_value();
    EXPECT_TRUE(shown) << window.toStdString() << " did not show: " << program.errors().toStdString();
    return shown;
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
    const QByteArray mark = "MORVELIN_SIGNALS_E2E=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    ProgramRun program;
    program.writeShader(CountingShader);
    Tone::make(program.resources() / "track.mp3", 30.0);
    QProcessEnvironment environment;
    environment.insert(QString(mark.split('=').first()), QString(mark.split('=').last()));
    program.start("dummy", environment);
    const auto launcher = XDisplay::waitForWindow("^Morvelin$");
    ASSERT_TRUE(launcher) << program.errors().toStdString();
    ASSERT_TRUE(test.reach(program, *launcher));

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

INSTANTIATE_TEST_SUITE_P(
    States, SignalsEndToEnd,
    testing::Values(Case{"LauncherInterrupt", Launcher, SIGINT}, Case{"LauncherTerminate", Launcher, SIGTERM},
                    Case{"LauncherHangUp", Launcher, SIGHUP}, Case{"ReleaseInterrupt", Release, SIGINT},
                    Case{"ReleaseTerminate", Release, SIGTERM}, Case{"ReleaseHangUp", Release, SIGHUP},
                    Case{"DebugInterrupt", Debug, SIGINT}, Case{"DebugTerminate", Debug, SIGTERM},
                    Case{"DebugHangUp", Debug, SIGHUP}, Case{"ExportInterrupt", Export, SIGINT},
                    Case{"ExportTerminate", Export, SIGTERM}, Case{"ExportHangUp", Export, SIGHUP}),
    [](const testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
