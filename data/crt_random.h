// The C runtime pseudo-random sequence that scrambled data files and save headers depend on:
// state := state * 214013 + 2531011 (mod 2^32), result := (state >> 16) & 0x7FFF.
// The platform's own rand differs, so the sequence is implemented here.
#pragma once
#include <cstdint>

class CrtRandom {
 public:
  explicit CrtRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};
