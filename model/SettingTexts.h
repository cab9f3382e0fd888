#pragma once

#include <string>

// A settings parameter and its value as the line monitor shows them, named
// as on the edit panel and in its units: "EQ3 gain = +3 dB",
// "MASTER LEVEL = -32 dB", "DELAY = 1383 samples (28.8 ms)".
std::string SettingValueText(int parameter, int value);
