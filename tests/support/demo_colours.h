// A pixel colour to compare back-buffer and screenshot pixels with, and the colours of the demo's
// generated images that the drawing checks look for.
#pragma once
#include <ostream>

namespace testsupport {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Rgb& p) {
  return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

namespace demo_colours {
constexpr Rgb kHeroBody{60, 90, 200};
constexpr Rgb kVillagerBody{170, 60, 60};
constexpr Rgb kVillagerHead{240, 200, 160};
constexpr Rgb kGrass{86, 160, 72};
constexpr Rgb kPath{186, 158, 108};
constexpr Rgb kTreeTop{40, 110, 48};
constexpr Rgb kHedgeFill{52, 120, 60};
constexpr Rgb kHedgeEdge{30, 80, 36};
constexpr Rgb kWaterFill{56, 110, 200};
constexpr Rgb kWaterGlint{200, 230, 255};
// Figures of the field that stand still, and what the showcases draw (tools/writers/demo_*.cpp).
constexpr Rgb kWellRoof{0xA0, 0x3C, 0x28};
constexpr Rgb kDoorFrame{0x5A, 0x34, 0x18};
constexpr Rgb kIcon1{0xE0, 0x40, 0x40}, kIcon2{0x40, 0xC0, 0x40}, kIcon3{0x40, 0x60, 0xE0};
constexpr Rgb kNightField{0x1C, 0x34, 0x46};  // the grass at night (the lantern switch)
constexpr Rgb kBasketCushion{0xC8, 0x3C, 0x50};
constexpr Rgb kCatFur{0xE0, 0x8A, 0x2C};
}  // namespace demo_colours

}  // namespace testsupport
