// How soon the link sees a complete reply: from the moment the drive's last byte is written
// (serial over a pseudo-terminal) or its frame is handed to the fake bus by another thread,
// as a bus thread hands it (USB-CAN), to the moment the transaction waiting on its own
// thread wakes; and the cost of one scanner pass.
#include "link/FakeCanBackend.h"
#include "link/LinkLayer.h"
#include "platform/Profile.h"

#include <benchmark/benchmark.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
using Clock = std::chrono::steady_clock;

// Master side of the pseudo-terminal that stands in for the drive's serial port; it stays -1 until
// Setup has run, and main checks it to decide whether there is anything to tear down.
int g_master = -1;
std::string g_home;
std::shared_ptr<FakeCanBackend> g_fake;

// Runs once, for whichever reply benchmark comes first; later calls return at once, so both
// benchmarks share one link with both channels open.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // A profile of our own, never the user's.
    g_home = (std::filesystem::temp_directory_path() / "velquarin-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX inside g_home's own buffer, so g_home then names the folder it
    // created.
    if (!::mkdtemp(g_home.data()))
        std::abort();
    ::setenv("XDG_CONFIG_HOME", g_home.c_str(), 1);

    // The pty must be granted and unlocked before ptsname names a slave that can be opened; the
    // profile entry for port 1 is written before the serial channel is opened on port 1.
    g_master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (g_master < 0 || ::grantpt(g_master) != 0 || ::unlockpt(g_master) != 0)
        std::abort();
    auto profile = OpenProfile();
    profile->setValue(QStringLiteral("Ports/COM1"), QString::fromLocal8Bit(::ptsname(g_master)));
    profile->sync();

    // Each backend the factory makes is also kept in g_fake, which is where FrameDeliverer injects
    // the answer.
    SetCanBackendFactory([](int) { return g_fake = std::make_shared<FakeCanBackend>(); });
    LinkInit();
    SerialSettings serial;
    serial.port = 1;
    serial.baud = 115200;
    serial.byteSize = 8;
    serial.stopBits = 1;
    if (LinkOpenChannel(COMM_RS232, &serial) != 1)
        std::abort();
    CanSettings can;
    BuildCanSettings(0, 1000, "00000000", "FFFFFFFF", &can);
    if (LinkOpenChannel(COMM_CAN_USB2, &can) != 1)
        std::abort();
}

void BM_SerialReplySeen(benchmark::State& state)
{
    Setup();
    // Both reply benchmarks share the link, so each selects its channel before its loop.
    g_nComType = COMM_RS232;
    const std::string reply = "#12345\r\n";
    uint8_t buf[64];
    for (auto _ : state) {
        // The reply is cleared before the bytes go out, and the clock starts only once write has
        // returned.
        LinkClearSerialReply();
        if (::write(g_master, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
            std::abort();
        const auto written = Clock::now();
        // A missing reply marks the run as failed, but the iteration's time is still recorded.
        if (!LinkWaitReply(1000))
            state.SkipWithError("no reply");
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - written).count());
        benchmark::DoNotOptimize(LinkTakeSerialReply(buf, sizeof buf));
    }
}
BENCHMARK(BM_SerialReplySeen)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Plays the bus thread: hands the answer to the fake bus when told, noting when.
class FrameDeliverer {
public:
    // m_thread is declared last, so the mutex, flags and answer are all built before Run starts.
    explicit FrameDeliverer(const CanMessage& answer)
        : m_answer(answer)
        , m_thread([this] { Run(); })
    {
    }
    ~FrameDeliverer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_cond.notify_one();
        m_thread.join();
    }
    // m_due is a flag, not a count: two calls before Run wakes lead to only one injection.
    void Deliver()
    {
        {
            std::lock_guard lock(m_mutex);
            m_due = true;
        }
        m_cond.notify_one();
    }
    // The time is kept as a raw tick count in an atomic because the delivery thread writes it and
    // the benchmark thread reads it; before the first delivery it reads as the clock's epoch.
    Clock::time_point DeliveredAt() const { return Clock::time_point(Clock::duration(m_at.load())); }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cond.wait(lock, [this] { return m_due || m_quit; });
            if (m_quit)
                return;
            m_due = false;
            // The time is taken before Inject, so the measured span includes handing the frame to
            // the bus.
            m_at = Clock::now().time_since_epoch().count();
            g_fake->Inject(m_answer);
        }
    }

    CanMessage m_answer;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_due = false;
    bool m_quit = false;
    std::atomic<Clock::rep> m_at { 0 };
    std::thread m_thread;
};

void BM_UsbCanReplySeen(benchmark::State& state)
{
    Setup();
    g_nComType = COMM_CAN_USB2;
    CanMessage answer;
    answer.id = 1;
    answer.length = 6;
    const uint8_t data[6] = { 6, 1, 0x15, 0x80, 0x2C, 0x01 };
    std::copy(data, data + 6, answer.data);
    CanFrame frame;
    FrameDeliverer deliverer(answer);
    for (auto _ : state) {
        // 0x15 is the same value as the answer's third data byte.
        LinkExpectCanReply(0x15);
        deliverer.Deliver();
        if (!LinkWaitReply(1000))
            state.SkipWithError("no reply");
        const auto woke = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(woke - deliverer.DeliveredAt()).count());
        benchmark::DoNotOptimize(LinkTakeCanReply(&frame));
    }
}
BENCHMARK(BM_UsbCanReplySeen)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_SerialScannerPass(benchmark::State& state)
{
    // Each iteration starts from a fresh SerialScanState, so every pass scans the same text from
    // the start.
    static uint8_t ring[kSerialRxRingSize];
    const std::string text = "noise GV\r\n#-1234567\r\n";
    std::copy(text.begin(), text.end(), ring);
    for (auto _ : state) {
        SerialScanState scan;
        benchmark::DoNotOptimize(LinkScanSerialReply(ring, static_cast<int>(text.size()), scan));
    }
}
BENCHMARK(BM_SerialScannerPass);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Only if Setup ran: the link is shut down before its backend factory and the fake are
    // dropped, then the pty and the temporary profile folder are removed.
    if (g_master >= 0) {
        LinkShutdown();
        SetCanBackendFactory({});
        g_fake.reset();
        ::close(g_master);
        std::filesystem::remove_all(g_home);
    }
    return 0;
}
