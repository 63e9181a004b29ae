// The basic data ("BasicData/Game.dat"): everything the game's author set once for the whole game.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct BasicData {
  std::vector<int8_t> settings;    // setting bytes (signed unless a field says otherwise)
  std::vector<std::string> texts;  // UTF-8
  std::vector<int16_t> values;     // 16-bit values
  int textIsUtf8 = -1;             // 1 UTF-8, 0 legacy code page, -1 before any load

  void SetDefaults();
  void Destroy();
  int IsUtf8() const { return textIsUtf8; }
  // The editor version the data was saved with, times 100 (value 15).
  int DataVersion() const { return static_cast<int16_t>(Value(15)); }

  // Element access that gives 0 or "" for an index the lists do not hold.
  int Setting(int index) const;
  int SettingUnsigned(int index) const;
  int Value(int index) const;
  const std::string& Text(int index) const;
};

extern BasicData gBasicData;

// The runtime's own version times 100 (3.14); data saved by a newer editor draws a warning.
constexpr int kRuntimeVersion = 314;

// Reads the file at `path` into gBasicData. With `report` clear no message box is shown (the
// damaged-format overlay is shown in any case). Sets gLegacyLocaleIndex and gLanguage.
bool LoadBasicData(const std::string& path, bool report);

// The tile size that setting byte 0 selects (48, 40, 32 or 16); 32 for any other byte.
int EffectiveTileSize(int settingByte0);
