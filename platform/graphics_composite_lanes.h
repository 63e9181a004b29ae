// The blend formulas of the compositor's vector loops, written once for every lane width. This
// file has no include guard on purpose: graphics_composite.cpp includes it once per width, inside
// that width's namespace (sse, avx2), after defining there the vector type V, the lane operations
// below and GRUX_LANES, the target attribute of the width. The processor must have the width's
// instructions, so the target attribute is on every function and a width cannot share a body with
// another: the text is shared instead.
//
// Lane operations each width provides: Zero, Set16, Add16, Sub16, MulLo16, MulHiU16, Min16,
// SubsU16, AddsU8, And, AndNot, Or, Shl16<n>, Shr16<n>, UnpackLo8, UnpackHi8, PackUs16,
// AlphaLanes (each pixel's alpha in its four 16-bit lanes) and InverseAlphaWords (255 - alpha of
// each pixel in both 16-bit halves of the pixel).

// t = x + 128; (t + (t >> 8)) >> 8 equals t x 257 >> 16 for every t below 65536.
GRUX_LANES inline V Div255(V x) { return MulHiU16(Add16(x, Set16(128)), Set16(257)); }

// One half of a block of pixels widened to 16-bit lanes: source s, destination d, the brightness
// factors mul, the parameter (times coverage) k in every lane of a pixel, alphaOnly set in the
// alpha lanes.
template <int Mode, bool HasMul, RunKind Kind>
GRUX_LANES inline V CombineHalf(V s, V d, V mul, V k, V alphaOnly) {
  const V c255 = Set16(255);
  if constexpr (HasMul) {
    s = Min16(MulHiU16(Shl16<8>(s), mul), c255);
  }
  if constexpr (Kind == RunKind::Copy) {
    (void)d;
    return s;
  } else if constexpr (Mode == kDxBlendAdd) {
    return Add16(d, Div255(MulLo16(s, k)));
  } else if constexpr (Mode == kDxBlendSubtract) {
    V c = AndNot(alphaOnly, Div255(MulLo16(s, k)));
    return SubsU16(d, c);
  } else if constexpr (Mode == kDxBlendMultiplyAlpha) {
    V sa = AlphaLanes(s);
    V diff = Sub16(sa, Min16(s, sa));
    V t = Sub16(c255, Div255(MulLo16(diff, k)));
    t = Or(AndNot(alphaOnly, t), And(alphaOnly, c255));
    return Div255(MulLo16(d, t));
  } else {
    V c = Kind == RunKind::Full ? s : Div255(MulLo16(s, k));
    V inv = Sub16(c255, AlphaLanes(c));
    return Add16(c, Div255(MulLo16(d, inv)));
  }
}

// A block of pixels sv over dv: the low half of the block with parameter kLo, the high half with kHi.
template <int Mode, bool HasMul, RunKind Kind>
GRUX_LANES inline V CombineBlock(V sv, V dv, V mul, V kLo, V kHi, V alphaOnly) {
  const V zero = Zero();
  V lo = CombineHalf<Mode, HasMul, Kind>(UnpackLo8(sv, zero), UnpackLo8(dv, zero), mul, kLo, alphaOnly);
  V hi = CombineHalf<Mode, HasMul, Kind>(UnpackHi8(sv, zero), UnpackHi8(dv, zero), mul, kHi, alphaOnly);
  return PackUs16(lo, hi);
}

// Alpha at full parameter without colour: min(255, S + D x (255 - Sa) / 255), the channels in
// the low bytes of 16-bit lanes (no unpacking), the sum a saturating byte add.
GRUX_LANES inline V OverFull(V sv, V dv) {
  V inv = InverseAlphaWords(sv);
  V rb = Div255(MulLo16(And(dv, Set16(0xFF)), inv));
  V ag = Div255(MulLo16(Shr16<8>(dv), inv));
  return AddsU8(sv, Or(rb, Shl16<8>(ag)));
}
