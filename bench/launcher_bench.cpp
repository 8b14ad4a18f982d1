// Time from process start to the launcher on screen, against a minimal Qt program that
// shows an empty dialog, measured the same way in the same run. Run under Xvfb:
//   xvfb-run -a -s "-screen 0 1920x1080x24" bench/launcher_bench [rounds]
#include "support/xdisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double startupMs(const QString &program, const QString &title)
{
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(program, {});
    const auto window = XDisplay::waitForWindow(title, 30000);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    process.kill();
    process.waitForFinished(5000);
    return window ? elapsed : -1.0;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 10;
    const QString here = QCoreApplication::applicationDirPath();
    std::vector<double> launcher;
    std::vector<double> minimal;
    startupMs(here + "/../morvelin", "^Morvelin$");   // warm the caches
    for (int round = 0; round < rounds; ++round) {
        launcher.push_back(startupMs(here + "/../morvelin", "^Morvelin$"));
        minimal.push_back(startupMs(here + "/minimaldialog", "^Minimal$"));
    }
    const double a = median(launcher);
    const double b = median(minimal);
    std::printf("%-28s %10s\n", "start to window shown", "median ms");
    std::printf("%-28s %10.1f\n", "morvelin launcher", a);
    std::printf("%-28s %10.1f\n", "minimal Qt dialog", b);
    std::printf("%-28s %10.2f\n", "ratio", a / b);
    return 0;
}
