/*
 * Drives the simulator's pseudo-terminal serial line from the outside, as a host program would.
 * Each fixture test starts a DriveSimulator with a pty and opens a PtyClient on its path. It then
 * writes command lines and checks the replies byte for byte. Faults installs a serial fault plan
 * built by MakeFaults from an edit, so a test can make replies silent, late, noisy, split or
 * padded. Drive and SerialCommands let a test set or read parameters directly and see which lines
 * arrived. A last test, without the fixture, checks which configurations Start refuses.
 */
#include "tests/drivesim/DriveSimTestClients.h"
#include "tests/support/TestEnvironment.h"
#include "tools/drivesim/DriveSimulator.h"
#include "tools/drivesim/WireTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

class SimSerialLine : public ::testing::Test {
protected:
    // Every fixture test calls this first: sim and port stay null until it runs. The wire-time
    // test passes 9600; the others leave the baud at 0.
    void Start(int baud = 0)
    {
        DriveSimulatorConfig config;
        config.pty = true;
        config.baud = baud;
        sim = std::make_unique<DriveSimulator>(config);
        std::string error;
        // A failed start puts the simulator's own error text in the test output.
        ASSERT_TRUE(sim->Start(&error)) << error;
        port = std::make_unique<PtyClient>(sim->PtyPath());
        ASSERT_TRUE(port->IsOpen());
    }

    // Each call installs the plan MakeFaults builds from the edit. In the noise test the echoed
    // reply carries no noise, so a later call replaces the earlier plan rather than adding to it.
    void Faults(const FaultEdit& edit) { sim->SetFaults(SimChannel::Serial, MakeFaults(edit)); }

    std::unique_ptr<DriveSimulator> sim;
    std::unique_ptr<PtyClient> port;
};

// duration_cast truncates, so 599.9 ms reads as 599 ms; the at-least checks on delays can only get
// stricter.
milliseconds Since(steady_clock::time_point start)
{
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

}

// Replies start with '#' and end in CR LF. Setters answer OK, getters answer the stored value, and
// an unknown line gets ERR2, as does a malformed one with a space before the argument.
TEST_F(SimSerialLine, StoresSettingsAndAnswersQueries)
{
    Start();
    EXPECT_EQ(port->Ask("SMOD5\r"), "#OK\r\n");
    EXPECT_EQ(port->Ask("GMOD\r"), "#5\r\n");
    EXPECT_EQ(port->Ask("SPC-1500\r"), "#OK\r\n");
    EXPECT_EQ(port->Ask("GPC\r"), "#-1500\r\n");
    EXPECT_EQ(port->Ask("ENA\r"), "#OK\r\n");
    EXPECT_EQ(port->Ask("NOPE\r"), "#ERR2\r\n");
    EXPECT_EQ(port->Ask("SMOD 5\r"), "#ERR2\r\n");
    // The setting reached node 1's drive itself, not just the reply text.
    EXPECT_EQ(sim->Drive(1)->Parameter("GMOD"), 5);
    // Every line is kept in arrival order without its CR, whether it was understood or not.
    EXPECT_EQ(sim->SerialCommands(),
              (std::vector<std::string> {"SMOD5", "GMOD", "SPC-1500", "GPC", "ENA", "NOPE", "SMOD 5"}));
}

TEST_F(SimSerialLine, AnswersCommandsSentTogetherInOrder)
{
    Start();
    sim->Drive(1)->SetParameter("GVER", 1234);
    port->Write("GVER\rSMOD3\rGMOD\r");
    std::string replies;
    const auto end = steady_clock::now() + 2s;
    // The three replies may come over several reads. Reading goes on until all 16 bytes (7 + 5 +
    // 4) are in or two seconds pass.
    while (replies.size() < 16 && steady_clock::now() < end)
        replies += port->ReadReply(200ms);
    EXPECT_EQ(replies, "#1234\r\n#OK\r\n#3\r\n");
}

TEST_F(SimSerialLine, IgnoresRepliesComingBackAndBlankLines)
{
    Start();
    // A reply-shaped line and an empty line get no answer within 150 ms. The mode is still 0
    // afterwards, so "#5" was not taken as a setting.
    port->Write("#5\r\r\n");
    EXPECT_EQ(port->ReadFor(150ms), "");
    EXPECT_EQ(port->Ask("GMOD\r"), "#0\r\n");
}

TEST_F(SimSerialLine, ServesTheNextProgramAfterOneClosedThePort)
{
    Start();
    EXPECT_EQ(port->Ask("SMOD7\r"), "#OK\r\n");
    port->Write("GMO");  // left half-written by the program that goes away
    port.reset();
    std::this_thread::sleep_for(50ms);
    PtyClient again(sim->PtyPath());
    ASSERT_TRUE(again.IsOpen());
    // The new client's GMOD is answered on its own, so the leftover GMO was not joined onto it.
    // The mode set before the close is kept.
    EXPECT_EQ(again.Ask("GMOD\r"), "#7\r\n");
}

TEST_F(SimSerialLine, KeepsAStableLinkWhileRunning)
{
    const std::string link = TestEnvironment::Root() + "/drive-link";
    // The fixture's Start is not used here because the link path has to be in the config before
    // the simulator starts.
    DriveSimulatorConfig config;
    config.pty = true;
    config.linkPath = link;
    DriveSimulator linked(config);
    std::string error;
    ASSERT_TRUE(linked.Start(&error)) << error;
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), linked.PtyPath());
    PtyClient client(link);
    EXPECT_EQ(client.Ask("GMOD\r"), "#0\r\n");
    linked.Stop();
    // symlink_status looks at the link itself, so a dangling link would still count as existing.
    // Stop has to remove the link, not only the pty it points to.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(SimSerialLine, SilenceSendsNothingAndCountedFaultsWearOff)
{
    Start();
    // With count = 2, exactly two commands go unanswered. The third is answered, and afterwards
    // the serial plan holds no fault.
    Faults([](FaultPlan& p) { p.silent = true; p.count = 2; });
    port->Write("GMOD\r");
    EXPECT_EQ(port->ReadFor(300ms), "");
    port->Write("GMOD\r");
    EXPECT_EQ(port->ReadFor(300ms), "");
    EXPECT_EQ(port->Ask("GMOD\r"), "#0\r\n");
    EXPECT_FALSE(sim->Faults(SimChannel::Serial).Any());
}

TEST_F(SimSerialLine, DelaysRepliesPastTheLinkTimeout)
{
    Start();
    // One reply is held 600 ms. Nothing arrives by 450 ms, the reply comes within 3 s, and at
    // least 600 ms have passed since the write.
    Faults([](FaultPlan& p) { p.delayMs = 600; p.count = 1; });
    const auto start = steady_clock::now();
    port->Write("GMOD\r");
    EXPECT_EQ(port->ReadFor(450ms), "");
    EXPECT_EQ(port->ReadReply(3s), "#0\r\n");
    EXPECT_GE(Since(start), 600ms);
    // The late reply does not hold back the next one beyond its own turn.
    EXPECT_EQ(port->Ask("GMOD\r"), "#0\r\n");
}

TEST_F(SimSerialLine, SendsNoiseOrAnEchoBeforeTheReply)
{
    Start();
    // The length is given explicitly because the embedded NUL would end a string built from the
    // literal alone.
    const std::string noise("\xFF\x00#a~\r\n", 7);
    Faults([&](FaultPlan& p) { p.noise = noise; });
    port->Write("SMOD2\r");
    // The noise bytes come first, then the ordinary reply, within one read window.
    EXPECT_EQ(port->ReadFor(200ms), noise + "#OK\r\n");

    Faults([](FaultPlan& p) { p.echo = true; });
    EXPECT_EQ(port->Ask("GMOD\r"), "GMOD\r#2\r\n");

    Faults([](FaultPlan& p) { p.garble = true; p.latencyMs = 16; });
    port->Write("GMOD\r");
    EXPECT_EQ(port->ReadFor(200ms), "$2\r\n") << "a garbled reply, held for the adapter's timer";
}

TEST_F(SimSerialLine, SplitsAReplyIntoTwoWrites)
{
    Start();
    sim->Drive(1)->SetParameter("GPC", 123456);
    // With a 200 ms gap, only "#1" arrives in the first 120 ms. The rest follows and completes
    // "#123456\r\n", no sooner than 200 ms after the write.
    Faults([](FaultPlan& p) { p.splitGapMs = 200; });
    const auto start = steady_clock::now();
    port->Write("GPC\r");
    const std::string first = port->ReadFor(120ms);
    EXPECT_EQ(first, "#1");
    const std::string rest = port->ReadReply(2s);
    EXPECT_EQ(first + rest, "#123456\r\n");
    EXPECT_GE(Since(start), 200ms);
}

TEST_F(SimSerialLine, PadsAReplyBeyondAnyBuffer)
{
    Start();
    sim->Drive(1)->SetParameter("GMOD", 5);
    // Padding of 300 gives '#', 300 digits and CR LF: 303 bytes. The value 5 comes right after
    // '#'. find_first_not_of from index 1 landing at 301 proves indexes 1 to 300 are all digits.
    Faults([](FaultPlan& p) { p.overlongLength = 300; });
    const std::string reply = port->Ask("GMOD\r");
    ASSERT_EQ(reply.size(), 1u + 300u + 2u);
    EXPECT_EQ(reply.substr(0, 4), "#501");
    EXPECT_EQ(reply.substr(reply.size() - 2), "\r\n");
    EXPECT_EQ(reply.find_first_not_of("0123456789", 1), 301u);
}

TEST_F(SimSerialLine, HoldsRepliesBackByTheirWireTime)
{
    Start(9600);
    Faults([](FaultPlan& p) { p.overlongLength = 200; });
    // The padded reply is 1 + 200 + 2 = 203 bytes; with the 5-byte command, 208 bytes cross the
    // line. The round trip must take at least their wire time at 9600 baud, and less than two
    // seconds more.
    const auto wire = WireTime::Serial(5 + 203, 9600);  // "GMOD\r" and the padded reply
    const auto start = steady_clock::now();
    const std::string reply = port->Ask("GMOD\r");
    const auto took = steady_clock::now() - start;
    EXPECT_EQ(reply.size(), 203u);
    EXPECT_GE(took, wire);
    EXPECT_LT(took, wire + 2s);
}

TEST_F(SimSerialLine, SendsInjectedBytes)
{
    Start();
    // Injected bytes go out on the line with no command before them.
    sim->InjectSerial("#77\r\n");
    EXPECT_EQ(port->ReadReply(), "#77\r\n");
}

// Start refuses three set-ups, each time filling in an error text: an empty config, a node of 0
// (the error mentions 127), and a link inside a folder that does not exist. The last also leaves
// the simulator not running.
TEST(SimSerialStart, RefusesAnUnusableSetUp)
{
    std::string error;
    DriveSimulator nothing(DriveSimulatorConfig {});
    EXPECT_FALSE(nothing.Start(&error));
    EXPECT_FALSE(error.empty());

    DriveSimulatorConfig badNode;
    badNode.pty = true;
    badNode.nodes = {0};
    DriveSimulator zero(badNode);
    EXPECT_FALSE(zero.Start(&error));
    EXPECT_NE(error.find("127"), std::string::npos);

    DriveSimulatorConfig badLink;
    badLink.pty = true;
    badLink.linkPath = TestEnvironment::Root() + "/no/such/folder/link";
    DriveSimulator unlinked(badLink);
    EXPECT_FALSE(unlinked.Start(&error));
    EXPECT_FALSE(unlinked.IsRunning());
}
