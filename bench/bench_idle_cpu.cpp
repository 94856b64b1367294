// How much CPU the program a user runs takes while it sits connected to a drive with
// nothing running: the real main window (strip, pages, log) offscreen, connected to the
// simulated drive in its own process (velquarin-drivesim), over the serial line and over
// virtual CAN. It prints each thread's share of one core over the measured time and the
// whole program's (threads that ended meanwhile included) against the goal: at most 0.5 %
// of one core. A channel that does not connect prints why and "not measured".
//
// VELQUARIN_IDLE_SECONDS sets the time measured per channel (default 60).
#include "bench/BenchSupport.h"
#include "bench/StallWatch.h"
#include "link/LinkLayer.h"
#include "link/ui/ComSetting.h"
#include "pages/params/BasicParam.h"
#include "platform/Profile.h"
#include "shell/Globals.h"
#include "shell/frame/MainFrame.h"
#include "tools/drivesim/LoopbackPort.h"

#include <QApplication>
#include <QElapsedTimer>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kCom = 1;
constexpr int kBaud = 115200;
constexpr int kBitRateKbit = 500;
constexpr double kGoalPercent = 0.5;
// The window connects and its parameter page reads the drive's settings first.
constexpr int kConnectWaitMs = 60000;
constexpr int kSettleMs = 2000;

pid_t g_simPid = -1;
std::string g_ptyPath;
std::string g_canUrl;

std::string ReadLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// The simulated drive in its own process, on a pseudo-terminal and a virtual CAN bus,
// with one alarm raised so that the strip has something to show.
void StartDrive()
{
    const auto self = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string program = (self.parent_path() / "tools/drivesim/velquarin-drivesim").string();
    g_canUrl = "tcp://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/can0";
    const std::string baud = std::to_string(kBaud);
    std::vector<std::string> args { program, "--pty", "--baud", baud, "--can", g_canUrl, "--can-mode", "host",
        "--alarm", "2" };
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&g_simPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        std::abort();
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    g_ptyPath = ReadLine(out[0]);
    const std::string bus = ReadLine(out[0]);
    ::close(out[0]);
    if (g_ptyPath.empty() || bus.empty()) {
        std::fprintf(stderr, "the simulated drive did not come up\n");
        std::abort();
    }
}

void StopDrive()
{
    if (g_simPid > 0) {
        ::kill(g_simPid, SIGTERM);
        ::waitpid(g_simPid, nullptr, 0);
        g_simPid = -1;
    }
}


// CPU seconds each live thread of this process has used, by thread id, with its name.
struct ThreadCpu {
    std::string name;
    double seconds = 0;
};
std::map<int, ThreadCpu> ThreadCpus()
{
    std::map<int, ThreadCpu> threads;
    for (const auto& [tid, times] : StallWatch::ThreadSchedStats()) {
        std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
        ThreadCpu thread;
        if (!std::getline(comm, thread.name))
            continue;
        thread.seconds = static_cast<double>(times.runNs) / 1e9;
        if (tid == ::getpid())
            thread.name += " (UI)";
        threads[tid] = thread;
    }
    return threads;
}

std::string LoadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

void StoreChannel(int type)
{
    auto profile = OpenProfile();
    profile->clear();
    profile->setValue(QStringLiteral("Ports/COM%1").arg(kCom), QString::fromStdString(g_ptyPath));
    profile->setValue(QStringLiteral("QzBrantovelix/ComType"), type);
    profile->setValue(QStringLiteral("QzBrantovelix/ComNum"), kCom);
    profile->setValue(QStringLiteral("QzBrantovelix/ComBaud"), kBaud);
    profile->setValue(QStringLiteral("QzBrantovelix/CurNote"), 1);
    profile->setValue(QStringLiteral("CommK8110/Index"), 0);
    profile->setValue(QStringLiteral("CommK8110/Baud"), kBitRateKbit);
    profile->setValue(QStringLiteral("CommK8110/ACR"), QStringLiteral("00000000"));
    profile->setValue(QStringLiteral("CommK8110/AMR"), QStringLiteral("FFFFFFFF"));
    profile->sync();
}

// The window as the program starts it, connected over the channel of `type`, measured for
// `seconds` once it has settled.
void MeasureIdle(int type, const char* channel, int seconds)
{
    StoreChannel(type);
    int dialogs = 0;
    CComSetting::SetExecHook([&dialogs](CComSetting&) {
        ++dialogs;
        return static_cast<int>(QDialog::Rejected);
    });
    std::string error;
    {
        CMainFrame frame;
        if (!frame.LoadFrame()) {
            error = "the main window cannot be made";
        } else {
            frame.showMaximized();
            CBasicParam* page = frame.BasicParamPage();
            const auto ready = [&] { return g_bDriveConnected.load() == 1 && page && !page->IsBusy(); };
            QElapsedTimer waited;
            waited.start();
            while (!ready() && waited.elapsed() < kConnectWaitMs)
                RunEvents(20);
            if (!ready())
                error = "the drive did not connect within " + std::to_string(kConnectWaitMs / 1000) + " s ("
                    + std::to_string(dialogs) + " communication dialogs refused)";
        }
        if (error.empty()) {
            RunEvents(kSettleMs);
            const std::string loadBefore = LoadAverage();
            const auto before = ThreadCpus();
            const double cpuBefore = CpuSeconds();
            QElapsedTimer wall;
            wall.start();
            RunEvents(seconds * 1000);
            const double elapsed = static_cast<double>(wall.nsecsElapsed()) / 1e9;
            const double cpu = CpuSeconds() - cpuBefore;
            const auto after = ThreadCpus();

            std::printf("\nidle, main window connected over %s, nothing running: %.1f s measured "
                        "(load average %s before, %s after)\n",
                channel, elapsed, loadBefore.c_str(), LoadAverage().c_str());
            std::printf("  %-24s %8s %10s %12s\n", "thread", "tid", "CPU s", "% of a core");
            double counted = 0;
            for (const auto& [tid, thread] : after) {
                const auto was = before.find(tid);
                const double used = thread.seconds - (was == before.end() ? 0.0 : was->second.seconds);
                counted += used;
                std::printf("  %-24s %8d %10.3f %12.3f\n", thread.name.c_str(), tid, used, 100 * used / elapsed);
            }
            const double gone = std::max(0.0, cpu - counted);
            std::printf("  %-24s %8s %10.3f %12.3f\n", "threads ended meanwhile", "", gone, 100 * gone / elapsed);
            const double percent = 100 * cpu / elapsed;
            std::printf("  whole program: %.3f %% of one core; goal <= %.1f %%: %s\n", percent, kGoalPercent,
                Verdict(percent <= kGoalPercent));
        }
        frame.close();
    }
    CComSetting::SetExecHook({});
    if (!error.empty())
        std::printf("\nidle, main window connected over %s: %s; not measured\n", channel, error.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    BenchProfile profile;
    if (!profile.Made())
        return 1;
    // Everything the window writes stays in the benchmark's own folder.
    const std::string home = std::getenv("XDG_CONFIG_HOME");
    for (const char* name : { "HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR" }) {
        const std::string folder = home + "/" + name;
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    StartDrive();
    const int seconds = EnvCount("VELQUARIN_IDLE_SECONDS", 60);
    std::printf("idle CPU of the program with its main window; goal <= %.1f %% of one core on each channel\n",
        kGoalPercent);
    MeasureIdle(COMM_RS232, "the serial line", seconds);
    qputenv("VELQUARIN_CAN_PLUGIN", "virtualcan");
    qputenv("VELQUARIN_CAN_INTERFACE", QByteArray::fromStdString(g_canUrl));
    MeasureIdle(COMM_CAN_USB2, "virtual CAN (USB-CAN)", seconds);
    StopDrive();
    return 0;
}
