/*
 * Pure functions that turn a control's new state into a list of ControlChange records (enable,
 * show, check, text), which the page then applies to its controls. The small helpers below each
 * build one record. Most rules read fixed control-id tables: the command-source radios, the IO
 * combos and the phase edits. RunModeRule is the only one that writes back, into its commandSource
 * argument. PhaseTableShown reads a settings file, and ModeCommandValue packs the mode word that
 * SMOD sends.
 */
#include "pages/params/BasicParamRules.h"

#include "pages/params/BasicParamControls.h"
#include "pages/params/BasicParamFields.h"
#include "pages/params/BasicParamIds.h"
#include "platform/FormText.h"
#include "platform/TextToInt.h"
#include "shell/IniFile.h"

namespace {

using What = ControlChange::What;

ControlChange Enable(int id, bool on)
{
    return { id, What::Enable, on };
}

ControlChange Show(int id, bool on)
{
    return { id, What::Show, on };
}

ControlChange Check(int id, bool on)
{
    return { id, What::Check, on };
}

ControlChange Text(int id, const char* text)
{
    // A Text change leaves `on` false; only the id, the kind and the text count.
    return { id, What::Text, false, QString::fromUtf8(text) };
}

// Command-source positions that run modes restrict.
constexpr int kSourceDigital = 0;
constexpr int kSourcePulses = 3;

// Moves the source to digital and checks only its radio while unchecking the rest, so exactly one
// command-source radio stays checked.
void ResetCommandSource(int& commandSource, ControlChanges& changes)
{
    commandSource = kSourceDigital;
    for (size_t i = 0; i < kCommandSourceRadios.size(); ++i)
        changes.push_back(Check(kCommandSourceRadios[i], i == kSourceDigital));
}

} // namespace

ControlChanges RunModeRule(int mode, int& commandSource)
{
    ControlChanges changes;
    // Which of the five sources (digital, differential analog, PWM, pulses, single-ended
    // analog) each mode can take.
    std::array<bool, 5> available { true, true, true, true, true };
    // Position (1) takes only digital and pulses, torque (2) everything but pulses, and any other
    // mode all five. For example, mode 2 with source 3 resets the source to 0 and re-checks the
    // radios, then disables the pulses radio. The check changes come before the enable changes.
    if (mode == 1) {
        if (commandSource != kSourceDigital && commandSource != kSourcePulses)
            ResetCommandSource(commandSource, changes);
        available = { true, false, false, true, false };
    } else if (mode == 2) {
        if (commandSource == kSourcePulses)
            ResetCommandSource(commandSource, changes);
        available = { true, true, true, false, true };
    }
    // `available` has five entries, so kCommandSourceRadios must hold no more than five radios.
    for (size_t i = 0; i < kCommandSourceRadios.size(); ++i)
        changes.push_back(Enable(kCommandSourceRadios[i], available[i]));
    return changes;
}

ControlChanges DeadBandLabels(int commandItem)
{
    // Only items 1, 2, 7 and 8 relabel a prefix; each touches one label, either the analog one or
    // the PWM one.
    switch (commandItem) {
    case 1: // "+/-10V"
        return { Text(IDC_ANALOG_DEAD_PREFIX, "0+/-") };
    case 2: // "PWM"
        return { Text(IDC_PWM_DEAD_PREFIX, "50%+/-") };
    case 7: // "PWM/DIR"
        return { Text(IDC_PWM_DEAD_PREFIX, "0 -") };
    case 8: // "+10V/DIR"
        return { Text(IDC_ANALOG_DEAD_PREFIX, "0 -") };
    default:
        return {};
    }
}

ControlChanges IoDirectionRule(int port, bool output)
{
    // `port` indexes four tables, so it must be below kCommonPorts. An input shows pull and input
    // function, and an output shows type and output function.
    ControlChanges changes {
        Show(kIoPullCombos[port], !output),
        Show(kIoInFuncCombos[port], !output),
        Show(kIoOutTypeCombos[port], output),
        Show(kIoOutFuncCombos[port], output),
    };
    // Only IO4's output (the current value) has no level of its own.
    if (port == kCommonPorts - 1)
        changes.push_back(Enable(kIoLevelCombos[port], !output));
    return changes;
}

ControlChanges EncoderSelectRule(bool auxiliary)
{
    if (!auxiliary)
        return { Enable(IDC_AUX_ENC_OUTPUT, true) };
    // The auxiliary encoder, once it is the feedback, is always an input.
    return { Enable(IDC_AUX_ENC_OUTPUT, false), Check(IDC_AUX_ENC_OUTPUT, false), Check(IDC_AUX_ENC_INPUT, true) };
}

ControlChanges ThresholdRadios(int mode)
{
    return {
        Check(IDC_THRESHOLD_BUS, mode == 0),
        Check(IDC_THRESHOLD_65V, mode == 1),
        Check(IDC_THRESHOLD_MANUAL, mode != 0 && mode != 1),
        Enable(IDC_THRESHOLD_VOLTAGE, mode != 0 && mode != 1),
    };
}

int ThresholdModeFromRadios(bool busChecked, bool fixed65VChecked)
{
    if (busChecked)
        return 0;
    return fixed65VChecked ? 1 : 2;
}

ControlChanges HomeModeRule(int homeMode)
{
    // Any home mode but 1 takes the index-pulse branch: offset and range enabled, the current
    // fields disabled.
    const bool currentTrigger = homeMode == 1;
    return {
        Enable(IDC_HOME_CURRENT, currentTrigger),
        Enable(IDC_HOME_CURRENT_TIME, currentTrigger),
        Enable(IDC_HOME_OFFSET, !currentTrigger),
        Enable(IDC_HOME_RANGE, !currentTrigger),
    };
}

ControlChanges BrakeButtons(int brakeMode, int brakeOpen)
{
    if (brakeMode != 0)
        return { Enable(IDC_BRAKE_CLOSE, false), Enable(IDC_BRAKE_OPEN, false) };
    // For example, mode 0 with the brake open (1) enables Close and disables Open.
    return { Enable(IDC_BRAKE_CLOSE, brakeOpen != 0), Enable(IDC_BRAKE_OPEN, brakeOpen == 0) };
}

QString BrakeCommand(bool close)
{
    return close ? QStringLiteral("SCMS1\r") : QStringLiteral("SCMS0\r");
}

std::optional<QString> PhaseAutoCommand(QStringView currentText)
{
    // TextToInt gives 0 both for "0" and for text with no number, so ParseIntText decides. A
    // non-zero leading integer always yields a command; a zero yields one only when ParseIntText
    // accepts the text.
    const int current = TextToInt(currentText);
    if (current == 0 && !ParseIntText(currentText))
        return std::nullopt;
    return QStringLiteral("CPA%1\r").arg(current);
}

ControlChanges PhaseAutoEnable(bool activated)
{
    return { Enable(IDC_PHASE_AUTO, activated) };
}

ControlChanges BaudCombosEnable(bool change)
{
    return { Enable(IDC_RS232_BAUD, change), Enable(IDC_CAN_BAUD, change), Enable(IDC_USB_BAUD, change) };
}

ControlChanges ActionButtons(bool enable)
{
    ControlChanges changes;
    for (int id : kActionButtons)
        changes.push_back(Enable(id, enable));
    return changes;
}

ControlChanges PhaseTableVisibility(bool show)
{
    ControlChanges changes;
    for (int id : kPhaseEdits)
        changes.push_back(Show(id, show));
    // The row labels are consecutive ids, kPhaseRows of them, starting at IDC_PHASE_LABEL_FIRST.
    for (int i = 0; i < kPhaseRows; ++i)
        changes.push_back(Show(IDC_PHASE_LABEL_FIRST + i, show));
    changes.push_back(Show(IDC_PHASE_GROUP, show));
    return changes;
}

bool PhaseTableShown(const QString& folder)
{
    CIniFile settings(folder + kPhaseSettingsFile);
    // An unreadable file hides the table, the same as a missing key.
    if (!ReadProgramFile(settings))
        return false;
    return settings.GetValueI(QStringLiteral("PhaseData"), QStringLiteral("Show")) != 0;
}

int ModeCommandValue(int runMode, int commandItem)
{
    // "Command" items 4 and above stand for the drive's sources 5 to 10.
    constexpr int kLastDirectSource = 3;
    constexpr int kRunModeShift = 8;
    const auto within = [](int index, size_t count) { return index >= 0 && static_cast<size_t>(index) < count; };
    const int mode = within(runMode, RadioGroupButtons(IDC_VELOCITY).size()) ? runMode : 0;
    const int item = within(commandItem, FindControlSpec(IDC_COMMAND)->items.size()) ? commandItem : 0;
    // The mode sits in the high byte. For example, runMode 1 with item 5 gives 256 + 5 + 1 = 262,
    // and item 3 gives 259. A runMode outside the radios gives only the item.
    return (mode << kRunModeShift) + item + (item > kLastDirectSource ? 1 : 0);
}
