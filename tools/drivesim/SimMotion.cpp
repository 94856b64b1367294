/*
 * Simulates the motor of a SimDrive. Attach registers one handler for each motor command, and each
 * handler forwards to Command. Command first calls Advance to integrate the motion from the last
 * query up to the clock's present time, then answers or changes a target. Advance reads the
 * drive's mode, acceleration, speed limit and encoder count once per call and hands them to Step,
 * which moves velocity, position and current through one time slice. The state and the three
 * targets are shared by every handler and guarded by one mutex, taken in Now and Command; SetBrake
 * runs only from Command, under that mutex.
 */
#include "tools/drivesim/SimMotion.h"

#include "tools/drivesim/SimDriveStatus.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// Values of bits 8 and 9 of the stored GMOD setting; Mode masks them with 0x300.
constexpr int kModeVelocity = 0;
constexpr int kModePosition = 0x100;
constexpr int kModeCurrent = 0x200;
constexpr double kMaxStepSeconds = 0.001;
// Beyond this many steps a long quiet spell is integrated in coarser steps.
constexpr double kMaxSteps = 20000;

// Rounds to the nearest whole number; width is 4 or 2, matching the 32- and 16-bit replies.
SimReply Value(double value, int width)
{
    SimReply reply;
    reply.kind = SimReply::Kind::Value;
    reply.value = static_cast<int32_t>(static_cast<int64_t>(std::llround(value)));
    reply.width = width;
    return reply;
}

SimReply Ack(int32_t value, int width)
{
    SimReply reply;
    reply.kind = SimReply::Kind::Ack;
    reply.value = value;
    reply.width = width;
    return reply;
}

// Moves from towards to by no more than maxChange either way: Towards(0, 100, 30) gives 30,
// Towards(90, 100, 30) gives 100.
double Towards(double from, double to, double maxChange)
{
    return from + std::clamp(to - from, -maxChange, maxChange);
}

}

// Seconds on the monotonic steady clock as a double, so the default clock never runs backwards.
double SimMotion::SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// m_time takes the clock's first reading, which works because m_clock is declared, and so
// initialized, before m_time; the first Advance integrates from construction on.
SimMotion::SimMotion(SimDrive& drive, std::shared_ptr<SimDriveStatus> status, Clock clock)
    : m_drive(drive)
    , m_status(std::move(status))
    , m_clock(std::move(clock))
    , m_time(m_clock())
{
}

namespace {
const char* const kCommands[] = { "SMOD", "V", "EC", "M", "MR", "SBS", "CBS", "PO", "GM", "GV", "GC" };
}

std::shared_ptr<SimMotion> SimMotion::Attach(SimDrive& drive, std::shared_ptr<SimDriveStatus> status, Clock clock)
{
    // The constructor is private, so make_shared cannot reach it and the pointer is built with
    // new.
    std::shared_ptr<SimMotion> motion(new SimMotion(drive, std::move(status), std::move(clock)));
    for (const char* mnemonic : kCommands) {
        // The handler holds the motor, and the motor its drive; the drive outlives both.
        drive.SetHandler(mnemonic, [motion](SimDrive&, const DriveRequest& request) { return motion->Command(request); });
    }
    return motion;
}

void SimMotion::Detach()
{
    // Replaces each handler Attach installed, and with it the copy of the motor's pointer that
    // handler held.
    for (const char* mnemonic : kCommands)
        m_drive.SetHandler(mnemonic, nullptr);
}

SimMotion::State SimMotion::Now()
{
    std::lock_guard lock(m_mutex);
    Advance();
    return m_state;
}

int SimMotion::Mode() const
{
    // An unset GMOD counts as position mode; 0x100 and 0x300 both give position, so GMOD 0x301
    // masks to 0x300 and yields 0x100.
    const int mode = m_drive.Parameter("GMOD").value_or(kModePosition) & 0x300;
    return mode == kModeVelocity || mode == kModeCurrent ? mode : kModePosition;
}

double SimMotion::Acceleration() const
{
    // GA 30 gives 3000 rpm/s; zero, negative or unset falls back to the default.
    const int32_t a = m_drive.Parameter("GA").value_or(0);
    return a > 0 ? 100.0 * a : kDefaultAccelerationRpmPerS;
}

double SimMotion::SpeedLimit() const
{
    const int32_t limit = m_drive.Parameter("GSP").value_or(0);
    return limit > 0 ? limit : kDefaultSpeedLimitRpm;
}

double SimMotion::CountsPerRevolution() const
{
    const int32_t counts = m_drive.Parameter("GENC").value_or(0);
    return counts > 0 ? counts : kDefaultCountsPerRevolution;
}

void SimMotion::Advance()
{
    const double now = m_clock();
    double remaining = now - m_time;
    // A clock reading behind m_time leaves remaining negative, so no step runs and m_time keeps
    // its value.
    m_time = std::max(m_time, now);
    // One millisecond unless the gap exceeds 20 s: a 60 s gap gives 0.003 s steps, 20000 of them,
    // while a 5 s gap runs 5000 one-millisecond steps.
    const double step = std::max(kMaxStepSeconds, remaining / kMaxSteps);
    // Read once, so every step of one Advance uses the same settings.
    const Drive drive { Mode(), Acceleration(), SpeedLimit(), CountsPerRevolution() };
    while (remaining > 0) {
        const double dt = std::min(step, remaining);
        Step(drive, dt);
        remaining -= dt;
    }
}

void SimMotion::Step(const Drive& drive, double dt)
{
    State& s = m_state;
    // A set brake pins velocity and current at zero and leaves position untouched, whatever the
    // mode.
    if (s.braked) {
        s.velocity = 0.0;
        s.current = 0.0;
        return;
    }
    // Kept for the step's mean speed and for the current drawn below.
    const double before = s.velocity;
    const double acceleration = drive.acceleration;
    switch (drive.mode) {
    case kModeCurrent:
        // dv/dt = I - 2v: with 1000 mA the speed climbs towards 500 rpm.
        s.velocity += (kTorquePerMa * m_currentCommand - kFriction * s.velocity) * dt;
        break;
    case kModeVelocity:
        s.velocity = Towards(s.velocity, m_velocityTarget, acceleration * dt);
        break;
    default: {
        // Ramp up to the limit, and down so as to stop at the target: the highest speed
        // from which the acceleration still stops the motor within the distance left.
        const double error = m_positionTarget - s.position;
        const double distance = std::abs(error) / drive.countsPerRevolution;
        // Example: 5000 rpm/s is about 83.3 rev/s²; with one revolution (4000 counts) left, sqrt(2
        // x 83.3 x 1) is about 12.9 rev/s, some 775 rpm, below the default 1000 rpm limit, so the
        // motor is already slowing.
        const double stopping = std::sqrt(2.0 * (acceleration / 60.0) * distance) * 60.0;
        // copysign gives the wanted speed the direction of the remaining error.
        const double wanted = std::copysign(std::min(drive.speedLimit, stopping), error);
        s.velocity = Towards(s.velocity, wanted, acceleration * dt);
        break;
    }
    }
    // The mean speed of the step: exact while the acceleration is constant.
    const double moved = (before + s.velocity) / 2.0 / 60.0 * drive.countsPerRevolution * dt;
    if (drive.mode == kModePosition) {
        const double error = m_positionTarget - s.position;
        // The last step lands on the target instead of passing it.
        if (std::abs(error) <= std::abs(moved) || (std::abs(error) < 0.5 && std::abs(s.velocity) < acceleration * dt)) {
            // Reached when this step's travel would reach or pass the target, or when under half a
            // count remains at a speed one step's change can cancel; the motor then sits exactly
            // on the target.
            s.position = m_positionTarget;
            s.velocity = 0.0;
            s.current = 0.0;
            return;
        }
    }
    s.position += moved;
    // Outside current mode this is what the step's acceleration plus friction needs: ramping at
    // 5000 rpm/s through 100 rpm draws (5000 + 2 x 100) / 1 = 5200 mA.
    s.current = drive.mode == kModeCurrent ? m_currentCommand
                                       : ((s.velocity - before) / dt + kFriction * s.velocity) / kTorquePerMa;
}

void SimMotion::SetBrake(bool set)
{
    m_state.braked = set;
    if (set) {
        m_state.velocity = 0.0;
        m_state.current = 0.0;
    } else {
        // Released, the motor waits for its next command where it stands.
        m_velocityTarget = 0.0;
        m_currentCommand = 0.0;
        m_positionTarget = m_state.position;
    }
    // Without a status object the brake shows only in the State.
    if (m_status) {
        // Read, change, write back, so the other status fields keep their values.
        SimDriveStatus::Fields fields = m_status->GetFields();
        fields.braking = set;
        m_status->SetFields(fields);
    }
}

SimReply SimMotion::Command(const DriveRequest& request)
{
    const std::string& name = request.command->mnemonic;
    // A missing value reads as 0, which is what PO without an argument uses.
    const int32_t value = request.value.value_or(0);
    std::lock_guard lock(m_mutex);
    // Advancing first makes the reply and any new target apply from the present rather than from
    // the previous query.
    Advance();
    if (name == "GM")
        return Value(m_state.position, 4);
    if (name == "GV")
        return Value(m_state.velocity, 4);
    // The current is clamped to the 16-bit range of its 2-byte reply.
    if (name == "GC")
        return Value(std::clamp(m_state.current, -32768.0, 32767.0), 2);
    if (name == "SBS" || name == "CBS") {
        SetBrake(name == "SBS");
        return Ack(0, 2);
    }
    if (name == "PO") {
        // Moving the target too keeps a position-mode motor where it is instead of driving back.
        m_state.position = value;
        m_positionTarget = value;
        return Ack(value, 4);
    }
    // The settings take their value; one without it is refused as without the motor.
    if (!request.value) {
        SimReply refused;
        refused.kind = SimReply::Kind::Unknown;
        return refused;
    }
    if (name == "SMOD") {
        const int before = Mode();
        m_drive.SetParameter("GMOD", value);
        // Only a real change of mode resets the targets; SMOD to the same mode keeps a move
        // running.
        if (Mode() != before) {
            // A new mode starts from where the motor stands, asking for nothing yet.
            m_velocityTarget = m_currentCommand = 0.0;
            m_positionTarget = m_state.position;
        }
        return Ack(value, 2);
    }
    // Each of V, EC, M and MR sets its target whatever the mode; only the current mode's target
    // drives Step. MR counts from the position after Advance: at 1000 counts, MR 500 targets 1500.
    if (name == "V")
        m_velocityTarget = value;
    else if (name == "EC")
        m_currentCommand = value;
    else if (name == "M")
        m_positionTarget = value;
    else if (name == "MR")
        m_positionTarget = m_state.position + value;
    return Ack(value, 4);
}
