#pragma once

#include "comm/LineController.h"
#include "comm/LineMessages.h"
#include "model/LoudspeakerSystem.h"

#include <array>
#include <functional>
#include <string>

// What an edit sends, addressed by the system: to the current loudspeaker,
// or with LINK on to its whole group (device 0x7F); a name, a group and a
// whole information block to the current loudspeaker alone. Nothing is
// sent while there is no current loudspeaker. Single values go through the
// line's latest-value rule; anything else may change more than one value
// on the loudspeakers, so every value goes out afresh after it.
class CEditSender {
public:
    CEditSender(CLineController& line, const CLoudspeakerSystem& system) : line_(line), system_(system) {}

    // Every message passes `gate` first, which may keep it off the line
    // (false): nothing goes into a lost line.
    using Gate = std::function<bool(const line::Message&)>;
    void SetGate(Gate gate) { gate_ = std::move(gate); }

    // Anything but a single value.
    void Send(const line::Message& message);

    void SettingsValue(int parameter, int value);
    // To one loudspeaker, whatever LINK says.
    void SettingsValueTo(const DeviceAddress& to, int parameter, int value);
    void InfoValue(int number, int value);
    // A crossover parameter with the coefficients of the sections that
    // the current loudspeaker's model has.
    void Crossover(int parameter, int value, const std::array<float, line::kCrossoverCoefficients>& coefficients);
    // The preset brings a whole set of values with it: it is no single value.
    void Preset(int value);
    void FiltersClear();
    void Name(const std::string& name);
    void Group(int group);
    // The current loudspeaker's record as it stands.
    void SettingsBlock();
    void InfoBlock();

private:
    bool Passes(const line::Message& message) const { return !gate_ || gate_(message); }
    void SendSetting(const line::Message& message);

    CLineController& line_;
    const CLoudspeakerSystem& system_;
    Gate gate_;
};
