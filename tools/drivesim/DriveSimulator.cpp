/*
 * Simulates one or more drives that answer commands arriving on a pseudo-terminal serial line, a
 * virtual CAN bus, or both. Start opens the requested channels and starts a worker thread running
 * Run, which polls an eventfd, the pseudo-terminal and the bus descriptors, passes complete serial
 * lines to HandleSerialLine and received frames to HandleFrame. Replies are not written at once:
 * they go on a time-ordered heap through Schedule, delayed by wire time and any fault plan, and
 * RunDue sends them when due. Other threads reach the worker through Post, and share fault plans
 * under m_faultMutex and the command records under m_recordMutex.
 */
#include "tools/drivesim/DriveSimulator.h"

#include "tools/drivesim/PtyPort.h"
#include "tools/drivesim/WireTime.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// While no program holds the pseudo-terminal open, the master reports a hang-up at every
// poll; look again this often instead of spinning.
constexpr auto kHangUpRecheck = std::chrono::milliseconds(20);
// After the bus closes or fails to reopen, Run waits this long before calling Open again.
constexpr auto kBusRetry = std::chrono::milliseconds(500);
// Caps each record list; past it, commands and frames are still answered but no longer recorded.
constexpr size_t kMaxRecords = 100000;

// Escapes CR and LF as \r and \n, and any other control or non-ASCII byte as \xHH, so that log
// lines stay on one line.
std::string Printable(std::string_view bytes)
{
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '\r')
            text += "\\r";
        else if (c == '\n')
            text += "\\n";
        else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text += hex;
        } else
            text += static_cast<char>(c);
    }
    return text;
}

// Two data bytes 01 2F on id 0x601, for example, give "id 0x601 dlc 2: 01 2F".
std::string FrameText(const SimCanFrame& frame)
{
    char text[64];
    std::snprintf(text, sizeof text, "id 0x%X dlc %zu:", frame.id, frame.data.size());
    std::string out = text;
    for (uint8_t b : frame.data) {
        std::snprintf(text, sizeof text, " %02X", b);
        out += text;
    }
    return out;
}

// The reply text padded with digits after its value until the part between "#" and the
// CR holds `length` characters.
std::string Overlong(const std::string& reply, int length)
{
    // Expects a reply of the form "#...\r\n" and strips those three characters. The appended
    // digits count from 0 regardless of position: "#12\r\n" at length 5 gives "#12012\r\n".
    std::string body = reply.substr(1, reply.size() - 3);
    for (size_t i = 0; body.size() < static_cast<size_t>(length); ++i)
        body += static_cast<char>('0' + i % 10);
    return "#" + body + "\r\n";
}

}

DriveSimulator::DriveSimulator(DriveSimulatorConfig config)
    : m_config(std::move(config))
{
    // Duplicate addresses get one drive. An out-of-range address sets the error, overwriting any
    // earlier one, but later valid addresses still get drives.
    for (int node : m_config.nodes) {
        if (node < 1 || node > 127)
            m_configError = "node addresses run from 1 to 127, not " + std::to_string(node);
        else if (!m_drives.count(node))
            m_drives.emplace(node, std::make_unique<SimDrive>(node));
    }
    if (m_drives.empty() && m_configError.empty())
        m_configError = "no node address given";
}

DriveSimulator::~DriveSimulator()
{
    Stop();
}

bool DriveSimulator::Start(std::string* error)
{
    std::string ignored;
    // Lets every failure path assign a reason without checking whether the caller passed a string.
    std::string& why = error ? *error : ignored;
    if (IsRunning()) {
        why = "already running";
        return false;
    }
    if (!m_configError.empty()) {
        why = m_configError;
        return false;
    }
    if (!m_config.pty && m_config.canUrl.empty()) {
        why = "neither a pseudo-terminal nor a CAN bus asked for";
        return false;
    }
    if (m_config.pty) {
        m_pty = std::make_unique<PtyPort>();
        if (!m_pty->Open(m_config.linkPath, &why)) {
            // Nothing else is open yet, so dropping the port leaves no half-started state.
            m_pty.reset();
            return false;
        }
        m_ptyPath = m_pty->SlavePath();
    }
    if (!m_config.canUrl.empty()) {
        auto address = VirtualCanBus::ParseUrl(m_config.canUrl, &why);
        if (address) {
            m_bus = std::make_unique<VirtualCanBus>(*address, m_config.canMode);
            if (!m_bus->Open(&why))
                m_bus.reset();
        }
        if (!m_bus) {
            // A failed bus also closes the pseudo-terminal opened above, so a failed Start leaves
            // no channel open.
            m_pty.reset();
            return false;
        }
        m_canHost = m_bus->IsHost();
    }
    // Post writes to this descriptor to wake the worker out of ppoll.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard lock(m_postMutex);
        // Tasks posted while no worker ran are dropped rather than run by the new thread.
        m_posted.clear();
    }
    m_stop = false;
    m_parser.Clear();
    m_schedule.clear();
    m_thread = std::thread([this] { Run(); });
    return true;
}

void DriveSimulator::Stop()
{
    if (!m_thread.joinable())
        return;
    // The stop flag is set on the worker thread, after tasks posted earlier; tasks in the same
    // batch after it still run before the loop sees the flag.
    Post([this] { m_stop = true; });
    m_thread.join();
    ::close(m_wakeFd);
    m_wakeFd = -1;
    m_schedule.clear();
    m_bus.reset();
    m_pty.reset();
    std::lock_guard lock(m_postMutex);
    m_posted.clear();
}

std::string DriveSimulator::PtyPath() const
{
    return m_ptyPath;
}

// Returns null for an address not configured; the drive is owned by the simulator.
SimDrive* DriveSimulator::Drive(int node)
{
    auto it = m_drives.find(node);
    return it == m_drives.end() ? nullptr : it->second.get();
}

void DriveSimulator::SetFaults(SimChannel channel, const FaultPlan& plan)
{
    std::lock_guard lock(m_faultMutex);
    m_faults[static_cast<int>(channel)] = plan;
}

FaultPlan DriveSimulator::Faults(SimChannel channel) const
{
    std::lock_guard lock(m_faultMutex);
    return m_faults[static_cast<int>(channel)];
}

void DriveSimulator::ClearFaults()
{
    std::lock_guard lock(m_faultMutex);
    m_faults[0] = FaultPlan {};
    m_faults[1] = FaultPlan {};
}

// Returns the plan as it stood and uses it up once. A count of 0 keeps the plan in force; a count
// of 2 applies to two replies and then resets to defaults. The stall is cleared after the first
// take even if uses remain.
FaultPlan DriveSimulator::TakeFaults(SimChannel channel)
{
    std::lock_guard lock(m_faultMutex);
    FaultPlan& plan = m_faults[static_cast<int>(channel)];
    const FaultPlan taken = plan;
    plan.stallMs = 0; // a stall starts once
    if (plan.count > 0 && --plan.count == 0)
        plan = FaultPlan {};
    return taken;
}

void DriveSimulator::InjectSerial(std::string bytes)
{
    // The write happens on the worker thread, so it never interleaves with the worker's own
    // writes.
    Post([this, bytes = std::move(bytes)] {
        if (m_pty)
            m_pty->Write(bytes);
    });
}

void DriveSimulator::InjectFrame(SimCanFrame frame)
{
    Post([this, frame = std::move(frame)] {
        if (m_bus && m_bus->IsOpen())
            m_bus->Send(frame);
    });
}

std::vector<std::string> DriveSimulator::SerialCommands() const
{
    std::lock_guard lock(m_recordMutex);
    return m_serialRecord;
}

std::vector<std::chrono::steady_clock::time_point> DriveSimulator::SerialCommandTimes() const
{
    std::lock_guard lock(m_recordMutex);
    return m_serialTimes;
}

std::vector<std::chrono::steady_clock::time_point> DriveSimulator::CanRequestTimes() const
{
    std::lock_guard lock(m_recordMutex);
    return m_canTimes;
}

std::vector<SimCanFrame> DriveSimulator::CanRequests() const
{
    std::lock_guard lock(m_recordMutex);
    return m_canRecord;
}

void DriveSimulator::ClearRecords()
{
    std::lock_guard lock(m_recordMutex);
    m_serialRecord.clear();
    m_serialTimes.clear();
    m_canRecord.clear();
    m_canTimes.clear();
    m_rejected = 0;
}

void DriveSimulator::Log(const std::string& text) const
{
    if (m_config.verbose)
        std::fprintf(stderr, "drivesim: %s\n", text.c_str());
}

void DriveSimulator::Post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_postMutex);
        m_posted.push_back(std::move(task));
    }
    const uint64_t one = 1;
    // EAGAIN means the eventfd counter is saturated, so a wake is already pending and nothing is
    // lost.
    if (m_wakeFd >= 0 && ::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        std::perror("velquarin-drivesim: wake");
}

void DriveSimulator::Schedule(Clock::time_point due, std::function<void()> run)
{
    // The comparator orders "a later than b", so the heap front is the earliest due item, and
    // m_order keeps items with equal due times first-in, first-out.
    m_schedule.push_back(Scheduled {due, m_order++, std::move(run)});
    std::push_heap(m_schedule.begin(), m_schedule.end(), [](const Scheduled& a, const Scheduled& b) {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    });
}

void DriveSimulator::RunDue()
{
    auto later = [](const Scheduled& a, const Scheduled& b) {
        return a.due != b.due ? a.due > b.due : a.order > b.order;
    };
    // Loops until the earliest item is still in the future, so items scheduled by a run that are
    // already due run in the same pass.
    while (!m_schedule.empty() && m_schedule.front().due <= Clock::now()) {
        std::pop_heap(m_schedule.begin(), m_schedule.end(), later);
        Scheduled next = std::move(m_schedule.back());
        m_schedule.pop_back();
        next.run();
    }
}

DriveSimulator::Clock::time_point DriveSimulator::NextWake() const
{
    // The worker wakes at least once a second, or sooner for the next scheduled item, the end of
    // the pseudo-terminal quiet spell, or a bus retry.
    Clock::time_point wake = Clock::now() + std::chrono::seconds(1);
    if (!m_schedule.empty())
        wake = std::min(wake, m_schedule.front().due);
    if (m_pty && m_ptyQuietUntil > Clock::now())
        wake = std::min(wake, m_ptyQuietUntil);
    if (m_bus && !m_bus->IsOpen())
        wake = std::min(wake, m_busRetryAt);
    return wake;
}

void DriveSimulator::Run()
{
    std::vector<pollfd> fds;
    std::vector<SimCanFrame> frames;
    while (!m_stop) {
        fds.clear();
        fds.push_back(pollfd {m_wakeFd, POLLIN, 0});
        // During the quiet spell after a hang-up the master is left out of the poll set, so the
        // repeated hang-up cannot spin the loop.
        const bool ptyPolled = m_pty && Clock::now() >= m_ptyQuietUntil;
        if (ptyPolled) {
            // POLLOUT is asked for only while output is pending; a writable terminal would
            // otherwise wake the loop continuously.
            const short events = static_cast<short>(POLLIN | (m_pty->HasPendingOutput() ? POLLOUT : 0));
            fds.push_back(pollfd {m_pty->Fd(), events, 0});
        }
        // Bus descriptors start at this index, so HandlePoll is given only its own entries.
        const size_t busFirst = fds.size();
        if (m_bus)
            m_bus->AddPollFds(fds);

        // A wait of 1.25 s becomes 1 second plus 250000000 nanoseconds.
        const auto wait = std::max(NextWake() - Clock::now(), Clock::duration::zero());
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait);
        const timespec timeout {static_cast<time_t>(seconds.count()),
                                static_cast<long>(std::chrono::nanoseconds(wait - seconds).count())};
        // EINTR simply starts another round; revents were zeroed when the entries were built.
        if (::ppoll(fds.data(), fds.size(), &timeout, nullptr) < 0 && errno != EINTR) {
            std::perror("velquarin-drivesim: poll");
            break;
        }

        if (fds[0].revents & POLLIN) {
            uint64_t count;
            // The eventfd is non-blocking, so this drains it until read fails.
            while (::read(m_wakeFd, &count, sizeof count) > 0) {
            }
            std::vector<std::function<void()>> tasks;
            {
                std::lock_guard lock(m_postMutex);
                // Swapping the queue out lets tasks call Post without deadlocking; their posts run
                // next round.
                tasks.swap(m_posted);
            }
            for (auto& task : tasks)
                task();
            if (m_stop)
                break;
        }

        // Index 1 is the pseudo-terminal only when it was added this round.
        if (ptyPolled && fds[1].revents) {
            const short revents = fds[1].revents;
            bool hungUp = false;
            const std::string bytes = m_pty->Read(&hungUp);
            for (const std::string& line : m_parser.Feed(bytes))
                HandleSerialLine(line);
            // A hang-up is taken from Read itself or from POLLHUP with no data read.
            if (hungUp || ((revents & POLLHUP) && bytes.empty())) {
                // Whatever the last program left half-written is not the next one's command.
                m_parser.Clear();
                m_ptyQuietUntil = Clock::now() + kHangUpRecheck;
            }
            if (revents & POLLOUT)
                m_pty->Flush();
        }

        if (m_bus) {
            if (m_bus->IsOpen()) {
                frames.clear();
                m_bus->HandlePoll(fds.data() + busFirst, fds.size() - busFirst, &frames);
                for (const SimCanFrame& frame : frames)
                    HandleFrame(frame);
                if (!m_bus->IsOpen())
                    m_busRetryAt = Clock::now() + kBusRetry;
            } else if (Clock::now() >= m_busRetryAt) {
                std::string error;
                if (m_bus->Open(&error)) {
                    m_canHost = m_bus->IsHost();
                    Log(std::string("back on the CAN bus as ") + (m_canHost ? "its server" : "a client"));
                } else {
                    m_busRetryAt = Clock::now() + kBusRetry;
                }
            }
        }

        // Runs after all I/O so that replies already due, including ones scheduled this round, go
        // out without another poll.
        RunDue();
    }
}

void DriveSimulator::Record(const SimCanFrame& frame)
{
    std::lock_guard lock(m_recordMutex);
    if (m_canRecord.size() < kMaxRecords) {
        m_canRecord.push_back(frame);
        m_canTimes.push_back(Clock::now());
    }
}

void DriveSimulator::HandleSerialLine(const std::string& line)
{
    const auto now = Clock::now();
    {
        std::lock_guard lock(m_recordMutex);
        if (m_serialRecord.size() < kMaxRecords) {
            m_serialRecord.push_back(line);
            m_serialTimes.push_back(now);
        }
    }
    // Serial commands are always answered by the first configured address; Start refuses to run
    // with a configuration error, so that address has a drive.
    SimDrive& drive = *m_drives.at(m_config.nodes.front());
    const auto request = SerialCommandParser::Parse(line);
    SimReply reply;
    // An unparsable line, or the refuse fault, yields an Unknown reply.
    if (request && !Faults(SimChannel::Serial).refuse)
        reply = drive.Answer(*request);
    else
        reply.kind = SimReply::Kind::Unknown;
    std::string text = SerialCommandParser::Format(reply);
    // An empty reply means nothing is sent, and no fault use is consumed.
    if (text.empty())
        return;
    const FaultPlan faults = TakeFaults(SimChannel::Serial);
    Log("serial " + Printable(line) + " -> " + (faults.silent ? std::string("(silent)") : Printable(text)));
    if (faults.silent)
        return;
    if (faults.overlongLength > 0)
        text = Overlong(text, faults.overlongLength);
    if (faults.garble)
        text[text.rfind('#')] = '$';
    std::string prefix = faults.noise;
    // The echoed command and its CR come before any noise bytes.
    if (faults.echo)
        prefix = line + "\r" + prefix;
    text = prefix + text;

    // The command itself took its wire time to arrive, and commands queue on the line.
    const int baud = m_config.baud;
    // A command's wire time covers its length plus one byte, and starts only after the previous
    // command finished arriving, so back-to-back commands queue.
    const auto received = std::max(now, m_serialRxFree) + WireTime::Serial(line.size() + 1, baud);
    m_serialRxFree = received;
    if (faults.stallMs > 0)
        m_serialStallUntil = now + std::chrono::milliseconds(faults.stallMs);
    // A late drive answers each command its delay after it came, in order: the delays of
    // commands in a row overlap, as a drive's own latency does.
    const auto start = std::max({ received + std::chrono::milliseconds(faults.delayMs), m_serialTxFree, m_serialStallUntil });

    if (faults.splitGapMs >= 0) {
        // Cut inside the value, after the "#", so that neither half is a reply on its own.
        const size_t hash = text.rfind('#');
        // The cut is two characters after the last "#", capped so the second half keeps at least
        // the final two bytes: "#123\r\n" splits into "#1" and "23\r\n".
        const size_t cut = std::min(text.size() - 2, (hash == std::string::npos ? 0 : hash) + 2);
        std::string first = text.substr(0, cut);
        std::string second = text.substr(cut);
        const auto firstDue = start + WireTime::Serial(first.size(), baud);
        const auto secondDue = firstDue + std::chrono::milliseconds(faults.splitGapMs)
            + WireTime::Serial(second.size(), baud);
        Schedule(firstDue, [this, first] { m_pty->Write(first); });
        Schedule(secondDue, [this, second] { m_pty->Write(second); });
        // Split replies skip the adapter tick latency used below.
        m_serialTxFree = secondDue;
        return;
    }
    const auto sent = start + WireTime::Serial(text.size(), baud);
    m_serialTxFree = sent;
    // The send time is passed through WireTime::AdapterTick with the fault's latency before
    // scheduling.
    Schedule(WireTime::AdapterTick(sent, faults.latencyMs), [this, text] { m_pty->Write(text); });
}

void DriveSimulator::HandleFrame(const SimCanFrame& frame)
{
    const auto now = Clock::now();
    // Frames for addresses with no drive come back NotAddressed and are neither recorded nor
    // answered.
    const auto isOurNode = [this](int node) { return m_drives.count(node) > 0; };
    std::optional<SimCanFrame> encoded;
    int node = 0;
    int commandId = 0;
    if (const auto sample = CanCommandCodec::DecodeSample(frame, isOurNode)) {
        Record(frame);
        node = sample->first;
        // Sample requests take their own path; if the drive yields no value, no reply is sent.
        if (const auto value = m_drives.at(node)->Sample(sample->second))
            encoded = CanCommandCodec::EncodeSample(node, *value, m_config.replyIdentifier);
    } else {
        CanRequest request;
        std::string why;
        const auto result = CanCommandCodec::Decode(frame, isOurNode, &request, &why);
        if (result == CanCommandCodec::Result::NotAddressed)
            return;
        Record(frame);
        if (result == CanCommandCodec::Result::Malformed) {
            ++m_rejected;
            std::fprintf(stderr, "velquarin-drivesim: ignored a frame to node %u (%s): %s\n", frame.id, why.c_str(),
                         FrameText(frame).c_str());
            return;
        }
        node = request.node;
        commandId = request.commandId;
        SimReply refused;
        refused.kind = SimReply::Kind::Unknown;
        // A refused request is still answered, with an encoded Unknown reply.
        const SimReply reply = Faults(SimChannel::Can).refuse ? refused : m_drives.at(node)->Answer(request.request);
        encoded = CanCommandCodec::Encode(node, commandId, reply, m_config.replyIdentifier);
    }
    if (!encoded)
        return;
    SimCanFrame out = std::move(*encoded);
    // A fault use is consumed only when a reply was encoded.
    const FaultPlan faults = TakeFaults(SimChannel::Can);
    Log("can " + FrameText(frame) + " -> " + (faults.silent ? std::string("(silent)") : FrameText(out)));
    if (faults.silent)
        return;
    if (faults.wrongNode)
        out.data[0] = static_cast<uint8_t>(node % 127 + 1);
    if (faults.wrongCommandId) {
        // Command id 5 becomes 0x8006, stored low byte first in bytes 2 and 3.
        const uint16_t other = static_cast<uint16_t>(commandId + 1 + 0x8000);
        out.data[2] = static_cast<uint8_t>(other & 0xFF);
        out.data[3] = static_cast<uint8_t>(other >> 8);
    }
    if (faults.wrongIdentifier)
        out.id = (out.id & ~0xFFu) | 0x02;
    if (faults.dlc >= 0)
        out.data.resize(static_cast<size_t>(std::min(faults.dlc, 15)), 0);

    const int kbit = m_config.bitrateKbit;
    const auto received = now + WireTime::Can(frame.data.size(), kbit, frame.extended);
    const auto start = std::max(received + std::chrono::milliseconds(faults.delayMs), m_canBusFree);
    // The reply's wire time counts at most 8 data bytes, even when a dlc fault makes it longer.
    const auto due = start + WireTime::Can(std::min<size_t>(out.data.size(), 8), kbit);
    // Replies are serialized on the bus: each starts only after the previous one's due time.
    m_canBusFree = due;
    Schedule(due, [this, out] {
        // The bus may have closed since scheduling, so it is checked again at send time.
        if (m_bus && m_bus->IsOpen())
            m_bus->Send(out);
    });
}
