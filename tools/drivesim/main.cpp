// velquarin-drivesim: simulated servo drives for trying Velquarin without hardware.
#include "tools/drivesim/DriveSimulator.h"
#include "tools/drivesim/SimDriveParams.h"
#include "tools/drivesim/SimDriveStatus.h"
#include "tools/drivesim/SimMotion.h"
#include "tools/drivesim/SimWave.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Printed in full by --help on standard output, and by Fail on standard error after every parse
// error.
const char kUsage[] =
    "usage: velquarin-drivesim [--pty [--link PATH] [--baud N]]\n"
    "                          [--can URL [--nodes 1,2,...] [--bitrate KBIT] [--can-mode auto|host|join]]\n"
    "                          [--set MNEMONIC=VALUE]... [fault options] [--verbose]\n"
    "\n"
    "  --pty             serve the serial text protocol on a pseudo-terminal; its path is\n"
    "                    printed on the first line of standard output\n"
    "  --link PATH       also make PATH a symbolic link to that pseudo-terminal\n"
    "  --baud N          hold each reply back by its wire time at N baud (10 bits a byte)\n"
    "  --can URL         serve the CAN protocol on a Qt virtual CAN bus, such as\n"
    "                    tcp://127.0.0.1:35470/can0 (hosts the bus when the port is free,\n"
    "                    else joins the bus already there; --can-mode forces either);\n"
    "                    once it is on the bus, \"can URL host\" or \"can URL join\" is printed\n"
    "  --nodes LIST      node addresses of the drives (default 1); the first one also\n"
    "                    answers on the serial line\n"
    "  --bitrate KBIT    hold each CAN reply back by the bus's wire time\n"
    "  --reply-id N      identifier of CAN replies (default 0x101)\n"
    "  --set [N:]M=V     store V as the value that query M (or its setter) reads, on every drive\n"
    "                    or, with N:, on the drive at node N alone (--set 9:GDTY=3); the\n"
    "                    motor's GM, GV and GC follow its motion; SSP and A set its speed\n"
    "                    limit and acceleration\n"
    "  --type-name NAME  the drives' type name, as GDTN answers it (default QX6215)\n"
    "  --alarm BIT       raise alarm bit BIT (0-9) on every drive; may be repeated\n"
    "  --old-firmware    answer ERR2 to GVEN, GSIN and GEIN, as drives of older firmware do\n"
    "\n"
    "faults (on both channels where they apply):\n"
    "  --silent          never reply\n"
    "  --refuse          answer every command as unknown (ERR2, on CAN the value 2), taking none\n"
    "  --delay MS        reply MS milliseconds late\n"
    "  --stall MS        serial: from the first command on, reply to nothing for MS\n"
    "                    milliseconds, then to every command received meanwhile\n"
    "  --noise TEXT      send TEXT before each serial reply (\\r \\n \\xHH escapes)\n"
    "  --echo            send each serial command back before its reply\n"
    "  --split MS        send each serial reply in two writes MS milliseconds apart\n"
    "  --overlong N      pad each serial reply to N characters\n"
    "  --garble          corrupt the '#' of each serial reply\n"
    "  --latency MS      hold each serial reply until the next tick of a USB adapter's\n"
    "                    latency timer of MS milliseconds\n"
    "  --drop            send no answer to the next command only\n"
    "  --wrong-node      CAN replies name another node\n"
    "  --wrong-id        CAN replies answer another command number\n"
    "  --wrong-identifier  CAN replies whose lowest identifier byte is 2\n"
    "  --dlc N           cut or zero-pad CAN reply data to N bytes (0-15)\n"
    "  --fault-count N   apply the faults to the next N replies only\n";

// Parses the whole text as one integer within [low, high], or gives nothing.
std::optional<long> Number(const char* text, long low, long high)
{
    char* end = nullptr;
    errno = 0;
    // Base 0 accepts 0x hex and leading-zero octal as well as decimal: "0x101" gives 257, while
    // "08" stops at the 8 and is refused.
    const long value = std::strtol(text, &end, 0);
    // errno catches overflow of long, end == text an empty or non-numeric string, and *end
    // trailing text such as "12ms".
    if (errno != 0 || end == text || *end != '\0' || value < low || value > high)
        return std::nullopt;
    return value;
}

// Turns \r, \n and \xHH into their bytes for --noise; any other escaped character stands for
// itself, so a doubled backslash gives one backslash and \t a plain t.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash as the last character has nothing to escape and is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        if (c == 'r')
            out += '\r';
        else if (c == 'n')
            out += '\n';
        else if (c == 'x' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                 && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Exactly two hex digits are read, then i skips them; \x with fewer falls to the else
            // branch and gives a plain x, the rest following as ordinary text.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            out += c;
    }
    return out;
}

// The fault options that switch a fault on, and the ones that set a number in a range.
struct FaultSwitch {
    const char* option;
    bool FaultPlan::*member;
};
// Each row names the bool field of FaultPlan that its option sets to true through the member
// pointer.
const FaultSwitch kFaultSwitches[] = {
    { "--silent", &FaultPlan::silent }, { "--refuse", &FaultPlan::refuse }, { "--echo", &FaultPlan::echo },
    { "--wrong-node", &FaultPlan::wrongNode }, { "--wrong-id", &FaultPlan::wrongCommandId },
    { "--wrong-identifier", &FaultPlan::wrongIdentifier }, { "--garble", &FaultPlan::garble },
};
struct FaultNumber {
    const char* option;
    int FaultPlan::*member;
    long low, high;
};
// Each row gives the int field and the inclusive range enforced by number(). --split and --dlc
// accept 0 because their off value is -1; --overlong starts at 1 because 0 means no padding.
const FaultNumber kFaultNumbers[] = {
    { "--delay", &FaultPlan::delayMs, 0, 600000 }, { "--stall", &FaultPlan::stallMs, 0, 600000 },
    { "--split", &FaultPlan::splitGapMs, 0, 60000 }, { "--overlong", &FaultPlan::overlongLength, 1, 60000 },
    { "--dlc", &FaultPlan::dlc, 0, 15 }, { "--fault-count", &FaultPlan::count, 0, 1000000000 },
    { "--latency", &FaultPlan::latencyMs, 0, 1000 },
};

// The table row for an option, or null.
template <class Row, size_t N>
const Row* Find(const Row (&rows)[N], const std::string& option)
{
    // Linear search by exact match; the array reference carries N, so no count is passed.
    const auto row = std::find_if(rows, rows + N, [&](const Row& r) { return option == r.option; });
    return row == rows + N ? nullptr : row;
}

// Exits with status 2 and never returns, so the code after a Fail call in main is not reached on
// error.
[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "velquarin-drivesim: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

}

// Parses every option, checks them against each other, sets up and starts the simulator, announces
// it on standard output, then waits for a stop signal.
int main(int argc, char** argv)
{
    DriveSimulatorConfig config;
    FaultPlan faults;
    struct Preset {
        int node; // 0: every drive
        std::string mnemonic;
        int32_t value;
    };
    std::vector<Preset> presets;
    std::optional<std::string> typeName;
    std::vector<int> alarms;
    bool oldFirmware = false;

    // Options are read left to right; a repeated option overwrites the earlier one, except --set
    // and --alarm, which accumulate.
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Consumes the next argument and advances i so the loop skips it; a missing one ends the
        // program through Fail.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc)
                Fail(option + " needs a value");
            return argv[++i];
        };
        // Every range passed here lies within int, so the cast keeps the value.
        auto number = [&](long low, long high) {
            const char* text = value();
            const auto n = Number(text, low, high);
            if (!n)
                Fail(option + ": " + text + " is not a number from " + std::to_string(low) + " to "
                     + std::to_string(high));
            return static_cast<int>(*n);
        };
        // Prints and exits at once, before any check on other options.
        if (option == "--help" || option == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (option == "--pty") {
            config.pty = true;
        } else if (option == "--link") {
            config.linkPath = value();
        } else if (option == "--baud") {
            config.baud = number(0, 10000000);
        } else if (option == "--can") {
            config.canUrl = value();
        } else if (option == "--can-mode") {
            const std::string mode = value();
            if (mode == "auto")
                config.canMode = VirtualCanBus::Mode::Auto;
            else if (mode == "host")
                config.canMode = VirtualCanBus::Mode::Host;
            else if (mode == "join")
                config.canMode = VirtualCanBus::Mode::Join;
            else
                Fail("--can-mode takes auto, host or join");
        } else if (option == "--nodes") {
            // Drops the default node 1, so the list given replaces it instead of adding to it.
            config.nodes.clear();
            std::stringstream list(value());
            // An empty item, as in "1,,2", fails Number and ends the program; an empty argument
            // yields no items and is caught just below.
            for (std::string item; std::getline(list, item, ',');) {
                const auto node = Number(item.c_str(), 1, 127);
                if (!node)
                    Fail("node addresses run from 1 to 127: " + item);
                config.nodes.push_back(static_cast<int>(*node));
            }
            if (config.nodes.empty())
                Fail("--nodes needs at least one address");
        } else if (option == "--bitrate") {
            config.bitrateKbit = number(0, 100000);
        } else if (option == "--reply-id") {
            // The upper bound is the largest 29-bit extended CAN identifier.
            config.replyIdentifier = static_cast<uint32_t>(number(0, 0x1FFFFFFF));
        } else if (option == "--set") {
            const std::string item = value();
            // Without a colon the setting goes to every drive (node 0); the first colon splits off
            // a node number, which must lie in 1..127.
            const size_t colon = item.find(':');
            const size_t start = colon == std::string::npos ? 0 : colon + 1;
            const auto node = start == 0 ? std::optional<long>(0) : Number(item.substr(0, colon).c_str(), 1, 127);
            const size_t equals = item.find('=', start);
            const auto n = equals == std::string::npos ? std::nullopt
                                                       : Number(item.c_str() + equals + 1, INT32_MIN, UINT32_MAX);
            // Refuses a missing '=', a bad node or value, and an empty mnemonic, where '=' sits
            // right at start.
            if (!node || !n || equals == start)
                Fail("--set takes [NODE:]MNEMONIC=VALUE, not " + item);
            // Values from INT32_MIN to UINT32_MAX are stored as their 32-bit pattern: 4294967295
            // becomes -1.
            presets.push_back({ static_cast<int>(*node), item.substr(start, equals - start),
                static_cast<int32_t>(static_cast<uint32_t>(*n)) });
        } else if (option == "--type-name") {
            typeName = value();
        } else if (option == "--alarm") {
            alarms.push_back(number(0, SimDriveStatus::kAlarmBits - 1));
        } else if (option == "--old-firmware") {
            oldFirmware = true;
        } else if (const FaultSwitch* fault = Find(kFaultSwitches, option)) {
            faults.*(fault->member) = true;
        } else if (const FaultNumber* fault = Find(kFaultNumbers, option)) {
            faults.*(fault->member) = number(fault->low, fault->high);
        } else if (option == "--drop") {
            faults.silent = true;
            faults.count = 1;
        } else if (option == "--noise") {
            faults.noise = Unescape(value());
        } else if (option == "--verbose") {
            config.verbose = true;
        } else {
            Fail("unknown option " + option);
        }
    }
    // At least one channel must be served.
    if (!config.pty && config.canUrl.empty())
        Fail("give --pty, --can URL or both");
    // Checked after the loop, so --set may come before the --nodes it refers to.
    for (const Preset& preset : presets) {
        if (preset.node != 0 && std::find(config.nodes.begin(), config.nodes.end(), preset.node) == config.nodes.end())
            Fail("--set names node " + std::to_string(preset.node) + ", which --nodes does not list");
    }

    // Block the stop signals before the serving thread starts, so that only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Drives are set up before Start, while no serving thread is running their handlers yet.
    DriveSimulator simulator(config);
    for (int node : config.nodes) {
        SimDrive& drive = *simulator.Drive(node);
        SimDriveParams::Attach(drive);
        const auto status = SimDriveStatus::Attach(drive);
        if (typeName)
            status->SetTypeName(*typeName);
        for (int bit : alarms)
            status->SetAlarm(bit, true);
        status->SetOldFirmware(oldFirmware);
        // The returned pointer is dropped; the handlers it installed hold their own copies, which
        // keep the motor and its status object alive.
        SimMotion::Attach(drive, status);
        SimWave::Attach(drive);
        // Presets with node 0 go to every drive, the others only to their own node.
        for (const Preset& preset : presets) {
            if (preset.node == 0 || preset.node == node)
                drive.SetParameter(preset.mnemonic, preset.value);
        }
    }
    // Both channels get the same plan, each stored in its own slot of the simulator's fault table.
    simulator.SetFaults(SimChannel::Serial, faults);
    simulator.SetFaults(SimChannel::Can, faults);

    std::string error;
    // A start failure exits with 1, unlike the 2 of a usage error, and prints the reason Start
    // gave.
    if (!simulator.Start(&error)) {
        std::fprintf(stderr, "velquarin-drivesim: %s\n", error.c_str());
        return 1;
    }
    // Standard output tells scripts that the drives are ready: the pseudo-terminal's path
    // first, then a line for the bus.
    if (config.pty) {
        // The bare path is the line scripts read; the fuller message goes to standard error, so
        // standard output holds only the ready lines.
        std::printf("%s\n", simulator.PtyPath().c_str());
        std::fprintf(stderr, "velquarin-drivesim: serial drive (node %d) on %s%s%s\n", config.nodes.front(),
                     simulator.PtyPath().c_str(), config.linkPath.empty() ? "" : ", linked from ",
                     config.linkPath.c_str());
    }
    if (!config.canUrl.empty()) {
        std::string nodes;
        for (int node : config.nodes)
            nodes += (nodes.empty() ? "" : ",") + std::to_string(node);
        // Printed only after Start, because in auto mode whether this process hosts or joins the
        // bus is known only once it is on it.
        std::printf("can %s %s\n", config.canUrl.c_str(), simulator.IsCanHost() ? "host" : "join");
        std::fprintf(stderr, "velquarin-drivesim: CAN drives at nodes %s on %s (%s the bus)\n", nodes.c_str(),
                     config.canUrl.c_str(), simulator.IsCanHost() ? "hosting" : "joined");
    }
    // Standard output is block-buffered when piped, so without this flush a waiting script would
    // not see the ready lines until exit.
    std::fflush(stdout);

    int signal = 0;
    // Returns on the first of SIGINT, SIGTERM or SIGHUP; each leads to the same Stop and exit
    // status 0.
    sigwait(&stopSignals, &signal);
    simulator.Stop();
    return 0;
}
