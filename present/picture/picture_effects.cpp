// Picture effects: starting one (ApplyEffect), counting them per update (StepEffects), what they
// add to placement and colour (ComputeEffectTerms), and the movie steps of the update.
#include <algorithm>
#include <cstdlib>

#include "platform/dx_graphics.h"
#include "platform/dx_movie.h"
#include "present/picture/graphics_cache.h"
#include "present/picture/picture_internal.h"
#include "present/picture/picture_math.h"
#include "services/startup_facts.h"
#include "state/system_state.h"

using picture_math::TruncToInt;

namespace picture_detail {

// Table of the platform movie calls; ApplyEffect and StepMovie reach the movie only through its
// members (speed, play, pause, seek, volume, timeMs, state).
PictureMovieCalls gPictureMovie = {DxPlayMovie,     DxPauseMovie,  DxSeekMovie,       DxSetMovieSpeed,  DxSetMovieVolume,
                                   DxMovieTimeMs,   DxMovieState,  DxMovieFrameCount, DxMovieFrameTime};

// Maps a percent onto 0..10000 along a cubic curve, so the volume falls slowly near full and fast
// near silence: 100 gives 10000, 50 gives 10000 - 125000/100 = 8750, and 0 (or anything below)
// gives 0.
int MovieVolumeFor(int64_t percent) {
  int64_t d = 100 - std::clamp<int64_t>(percent, 0, 100);
  return static_cast<int>(10000 - d * d * d / 100);
}

}  // namespace picture_detail

namespace {

using picture_detail::gPictureMovie;

// value - (value - from) x left / max(1, frames): where a timed effect value stands now.
int Current(int value, int from, int left, int frames) { return picture_math::TimedInt(value, from, left, frames); }

// A channel value -200..200 stored as 0..200 (100 neutral).
int PackChannel(int v) { return std::clamp(v / 2 + 100, 0, 200); }
// Packs three channels into one int with the first channel in bits 16..23; for example (0, 200,
// -200) packs to bytes 100, 200, 0.
int PackColour(int a, int b, int c) { return PackChannel(a) << 16 | PackChannel(b) << 8 | PackChannel(c); }
// k = 0, 1, 2 reads bits 16..23, 8..15 and 0..7, the same order PackColour writes.
int Channel(int packed, int k) { return (packed >> (16 - 8 * k)) & 0xFF; }

// A timed value moves to `target` over `time` frames from where it stands now.
void MoveTimed(int& value, int& from, int& frames, int& left, int target, int time) {
  // The new move starts from the value as it stands now, so restarting mid-move never jumps: value
  // 100, from 0, frames 10, left 4 gives from = 100 - 100 x 4 / 10 = 60.
  from = Current(value, from, left, frames);
  value = target;
  frames = time;
  left = time;
}

// Two values over one shared timer: both start from where the old timer left them.
void MoveTimedPair(int& x, int& xFrom, int& y, int& yFrom, int& frames, int& left, int a, int b, int time) {
  // Copies of the old timer are taken first, because the first MoveTimed overwrites frames and
  // left and y must still read its position with the old timer; the copies are then discarded.
  int framesY = frames, leftY = left;
  MoveTimed(x, xFrom, frames, left, a, time);
  MoveTimed(y, yFrom, framesY, leftY, b, time);
}

int64_t Abs64(int64_t v) { return v < 0 ? -v : v; }

// One step of the pattern animation; the counter has just reached 0 or below.
void StepAnimation(PictureRecord& p) {
  // The difference is taken in 64 bits so last - first cannot overflow int; its sign gives the
  // walking direction.
  const int64_t d = static_cast<int64_t>(p.animLast) - p.animFirst;
  const int step = d > 0 ? 1 : (d < 0 ? -1 : 0);
  const int64_t cur = p.animCurrent;
  // Passing an end counts as reaching it, so a start outside first..last cannot walk for ever.
  const bool atLast = step == 0 ? cur == p.animLast : (cur - p.animLast) * step >= 0;
  const bool atFirst = step == 0 ? cur == p.animFirst : (cur - p.animFirst) * step <= 0;
  // Mode 0 plays once and stops by zeroing animInterval (StepEffects then stops stepping), mode 1
  // wraps back to first, and modes 2 and -2 walk forward and back. With first 1 and last 3, mode 2
  // gives 1, 2, 3, 2, 1, 2, so no end frame is shown twice in a row. Only mode 0 copies
  // animCurrent into pattern here.
  switch (p.animMode) {
    case 0:
      // When first equals last, step is 0 and a play-once animation ends at once.
      if (atLast || step == 0) {
        p.animInterval = 0;
      } else {
        p.animLeft = p.animInterval;
        p.animCurrent = SaturateInt(cur + step);
        p.pattern = p.animCurrent;
      }
      break;
    case 1:
      p.animLeft = p.animInterval;
      p.animCurrent = atLast ? p.animFirst : SaturateInt(cur + step);
      break;
    case 2:
      p.animLeft = p.animInterval;
      if (atLast) {
        p.animMode = -2;
        p.animCurrent = SaturateInt(cur - step);
      } else {
        p.animCurrent = SaturateInt(cur + step);
      }
      break;
    case -2:
      p.animLeft = p.animInterval;
      if (atFirst) {
        p.animMode = 2;
        p.animCurrent = SaturateInt(cur + step);
      } else {
        p.animCurrent = SaturateInt(cur - step);
      }
      break;
    default:
      break;
  }
}

// Stops at 0, so a finished timer stays finished.
void CountDown(int& left) {
  if (left > 0) --left;
}

}  // namespace

void PictureRecord::ApplyEffect(const PictureEffectArgs& args) {
  int time = args.time;
  // Times of 2 or more are divided by gScreenFacts.frameDivisor through picture_math::Div; 0 and 1
  // pass unchanged.
  if (time >= 2) time = static_cast<int>(picture_math::Div(time, gScreenFacts.frameDivisor));
  const int a = args.a, b = args.b, c = args.c;
  switch (args.kind) {
    case 0:
      flashColor = PackColour(a, b, c);
      flashFrames = flashLeft = time;
      break;
    case 1: {
      int from = 0;
      for (int k = 0; k < 3; ++k) {
        // Each tone channel is read where the running fade stands now, clamped to the stored
        // 0..200 range and repacked, so a new tone fades from the visible colour.
        int now = Current(Channel(tone, k), Channel(toneFrom, k), toneLeft, toneFrames);
        from |= std::clamp(now, 0, 200) << (16 - 8 * k);
      }
      toneFrom = from;
      tone = PackColour(a, b, c);
      toneFrames = toneLeft = time;
      break;
    }
    case 2:
      MoveTimedPair(shiftX, shiftXFrom, shiftY, shiftYFrom, shiftFrames, shiftLeft, a, b, time);
      break;
    case 3:
      shakeX = a;
      shakeY = b;
      shakeCount = c;
      // The half-period is at least 1, so ComputeEffectTerms can divide by it, and each swing
      // lasts two half-periods.
      shakeHalfPeriod = std::max(1, time);
      shakeLeft = SaturateInt(2 * static_cast<int64_t>(shakeHalfPeriod));
      break;
    case 4: {
      // At rest (timer done) the stored targets are the current values, so no interpolation is
      // needed.
      const bool rest = wobbleLeft < 1;
      int zoomNow = rest ? wobbleZoom : Current(wobbleZoom, wobbleZoomFrom, wobbleLeft, wobbleFrames);
      int aNow = rest ? wobbleA : Current(wobbleA, wobbleAFrom, wobbleLeft, wobbleFrames);
      int bNow = rest ? wobbleB : Current(wobbleB, wobbleBFrom, wobbleLeft, wobbleFrames);
      wobbleZoomFrom = zoomNow;
      // When the zoom stands at 100 the point has no visible effect, so it jumps to the new point
      // and only the zoom animates.
      wobbleAFrom = zoomNow == 100 ? a : aNow;
      wobbleBFrom = zoomNow == 100 ? b : bNow;
      wobbleA = a;
      wobbleB = b;
      wobbleZoom = c;
      wobbleFrames = wobbleLeft = time;
      break;
    }
    case 5:
    case 6:
      cycleColor = PackColour(a, b, c);
      // Kind 5 gives cycleMode 0 and kind 6 gives cycleMode 1; the phase restarts from 0.
      cyclePeriod = time;
      cyclePhase = 0;
      cycleMode = args.kind - 5;
      break;
    case 7:
      waveX = a;
      waveY = b;
      wavePause = c;
      waveHalf = time;
      // The counter starts at two half-periods and counts down in StepEffects.
      waveCounter = SaturateInt(2 * static_cast<int64_t>(time));
      break;
    case 8:
    case 9:
    case 10:
      animFirst = a;
      animLast = b;
      animCurrent = a;
      // Kinds 8, 9 and 10 give modes 0, 1 and 2; mode -2 only arises inside StepAnimation.
      animMode = args.kind - 8;
      animInterval = animLeft = time;
      break;
    case 11:
      MoveTimedPair(pivotX, pivotXFrom, pivotY, pivotYFrom, pivotFrames, pivotLeft, a, b, time);
      break;
    case 12:
      MoveTimedPair(effectZoomX, effectZoomXFrom, effectZoomY, effectZoomYFrom, effectZoomFrames, effectZoomLeft,
                    a, b, time);
      break;
    case 13:
      MoveTimed(effectAngle, effectAngleFrom, effectAngleFrames, effectAngleLeft, a, time);
      break;
    case 14:
      MoveTimed(effectOpacity, effectOpacityFrom, effectOpacityFrames, effectOpacityLeft, a, time);
      break;
    case 17:
      pulseColor = PackColour(a, b, c);
      pulseFrames = pulseLeft = time;
      break;
    case 18:
      if (a >= 1) {
        // a is a percent of normal speed: 150 plays at 1.5.
        gPictureMovie.speed(graph, a * 0.01);
        gPictureMovie.play(graph, 1, 0);
        movieSpeed = a;
        moviePlaying = 1;
      } else {
        gPictureMovie.pause(graph, 0);
        movieSpeed = 0;
        moviePlaying = 0;
      }
      break;
    case 19:
      gPictureMovie.seek(graph, a);
      movieSeekMs = a;
      break;
    case 20:
      // The picture's volume is scaled by gSystemState.bgmVolume: a 80 with bgmVolume 50 gives 40,
      // and MovieVolumeFor(40) = 10000 - 216000/100 = 7840.
      gPictureMovie.volume(graph, picture_detail::MovieVolumeFor(static_cast<int64_t>(a) * gSystemState.bgmVolume / 100));
      movieVolume = a;
      break;
    case 21:
    case 22:
    case 23:
    case 24:
    case 26:
      // String, shape and movie pictures take no filters. Kinds 21, 22, 23, 24 and 26 become
      // filter types 0, 1, 2, 3 and 5 in ApplyGraphFilter; each record is kept in filters with its
      // five values.
      if (isString || shapeKind >= 0 || isMovie) break;
      filters.push_back({args.kind - 21, a, b, c, time});
      ApplyGraphFilter(std::vector<int>(filters.back()));
      break;
    case 25:
      // Every timed effect returns to neutral: zooms and the wobble zoom return to 100 and tone to
      // kPictureNeutralColour. Filters and movie state are not touched.
      flashColor = flashFrames = flashLeft = 0;
      pulseColor = pulseFrames = pulseLeft = 0;
      tone = toneFrom = kPictureNeutralColour;
      toneFrames = toneLeft = 0;
      shiftX = shiftXFrom = shiftY = shiftYFrom = shiftFrames = shiftLeft = 0;
      shakeX = shakeY = shakeCount = shakeHalfPeriod = shakeLeft = 0;
      wobbleA = wobbleAFrom = wobbleB = wobbleBFrom = 0;
      wobbleZoom = wobbleZoomFrom = 100;
      wobbleFrames = wobbleLeft = 0;
      cycleColor = cyclePeriod = cyclePhase = cycleMode = 0;
      waveX = waveY = waveCounter = waveHalf = wavePause = 0;
      animFirst = animLast = animLeft = animInterval = animMode = animCurrent = 0;
      pivotX = pivotXFrom = pivotY = pivotYFrom = pivotFrames = pivotLeft = 0;
      effectZoomX = effectZoomXFrom = effectZoomY = effectZoomYFrom = 100;
      effectZoomFrames = effectZoomLeft = 0;
      effectAngle = effectAngleFrom = effectAngleFrames = effectAngleLeft = 0;
      effectOpacity = effectOpacityFrom = effectOpacityFrames = effectOpacityLeft = 0;
      effectZoomActive = effectAngleActive = pivotActive = 0;
      break;
    case 27:
      // Kind 27 does nothing until the picture has its own filtered image.
      if (filteredGraph == -1) break;
      ReleaseImages();
      if (pieces.empty()) {
        // A window picture's divX and divY are its size in pixels: its image is 3 x 3 cells.
        const int nx = isWindow ? 3 : divX, ny = isWindow ? 3 : divY;
        // Cells cut by an earlier kind 27 are deleted before cutting again, so repeating it does
        // not pile up images.
        for (int cell : relinkedCells) DxDeleteImage(cell, 0);
        relinkedCells.clear();
        CutImageCells(graph, nx, ny, &relinkedCells, cellWidth, cellHeight);
        pieces = relinkedCells;
      }
      break;
    default:
      break;
  }
}

void PictureRecord::StepEffects() {
  CountDown(flashLeft);
  CountDown(pulseLeft);
  CountDown(toneLeft);
  CountDown(shiftLeft);
  // Each time the counter runs out, one swing ends and the counter reloads. Counts of 100000 or
  // more toggle between an even and an odd value (100000, 100001, 100000, ...), so the shake never
  // ends and ComputeEffectTerms flips its sign every swing.
  if (shakeCount > 0) {
    shakeLeft = SaturateInt(static_cast<int64_t>(shakeLeft) - 1);
    if (shakeLeft <= 0) {
      if (shakeCount < 100000) --shakeCount;
      else if (shakeCount % 2 == 0) ++shakeCount;
      else --shakeCount;
      shakeLeft = SaturateInt(2 * static_cast<int64_t>(shakeHalfPeriod));
    }
  }
  if (wobbleLeft > 0) {
    --wobbleLeft;
    // Snapping the zoom start to its target lets ComputeEffectTerms drop the wobble once the zoom
    // is back at 100.
    if (wobbleLeft == 0) wobbleZoomFrom = wobbleZoom;
  }
  if (cyclePeriod > 0) {
    // Mode 0 runs a phase of 2 x period (down and back up in ComputeEffectTerms) and mode 1 a
    // phase of one period (a sawtooth); any other mode leaves the phase still.
    int64_t m = cycleMode == 0 ? 2 * static_cast<int64_t>(cyclePeriod) : (cycleMode == 1 ? cyclePeriod : 0);
    if (m > 0) cyclePhase = static_cast<int>((static_cast<int64_t>(cyclePhase) + 1) % m);
  }
  if (waveHalf > 0) {
    waveCounter = SaturateInt(static_cast<int64_t>(waveCounter) - 1);
    // The counter runs from 2 x waveHalf down to -wavePause before reloading; ComputeEffectTerms
    // adds no wave below 0, so the negative stretch is a pause. waveHalf 10 and wavePause 5 give
    // 26 frames per cycle.
    if (waveCounter <= -static_cast<int64_t>(wavePause)) waveCounter = SaturateInt(2 * static_cast<int64_t>(waveHalf));
  }
  if (animInterval > 0) {
    animLeft = SaturateInt(static_cast<int64_t>(animLeft) - 1);
    // A saved counter of 0 or less steps now instead of counting down into overflow.
    if (animLeft <= 0) StepAnimation(*this);
  }
  // The pivot stays active while it moves or while it is off 0; on the last frame the start is
  // snapped to the target so Current returns the target exactly.
  pivotActive = 1;
  if (pivotLeft > 0) {
    if (--pivotLeft == 0) {
      pivotXFrom = pivotX;
      pivotYFrom = pivotY;
    }
  } else if (pivotX == 0 && pivotY == 0) {
    pivotActive = 0;
  }
  effectZoomActive = 1;
  if (effectZoomLeft > 0) {
    if (--effectZoomLeft == 0) {
      effectZoomXFrom = effectZoomX;
      effectZoomYFrom = effectZoomY;
    }
  } else if (effectZoomX == 100 && effectZoomY == 100) {
    effectZoomActive = 0;
  }
  effectAngleActive = 1;
  if (effectAngleLeft > 0 && --effectAngleLeft == 0) effectAngleFrom = effectAngle;
  if (effectOpacityLeft > 0 && --effectOpacityLeft == 0) effectOpacityFrom = effectOpacity;
  // effectAngleActive covers both angle and opacity; it clears only when both timers are done and
  // both values are 0.
  if (effectAngleLeft <= 0 && effectOpacityLeft <= 0 && effectAngle == 0 && effectOpacity == 0) effectAngleActive = 0;
}

void PictureRecord::StepMovie() {
  // A pending command resends the stored seek, speed, volume and play state in one go, even for a
  // picture whose isMovie is not set.
  if (movieCommandPending == 1) {
    movieCommandPending = 0;
    gPictureMovie.seek(graph, movieSeekMs);
    gPictureMovie.speed(graph, movieSpeed * 0.01);
    gPictureMovie.volume(graph,
                         picture_detail::MovieVolumeFor(static_cast<int64_t>(movieVolume) * gSystemState.bgmVolume / 100));
    if (moviePlaying == 1) gPictureMovie.play(graph, 1, 0);
    else gPictureMovie.pause(graph, 0);
  }
  // Only movie pictures read back their time and play state each update.
  if (!isMovie) return;
  const int was = moviePlaying;
  movieSeekMs = gPictureMovie.timeMs(graph);
  moviePlaying = gPictureMovie.state(graph);
  // The loop restarts only when the state goes from playing to stopped within this update.
  if (movieLoop == 1 && was == 1 && moviePlaying == 0) {
    gPictureMovie.seek(graph, 0);
    movieSeekMs = 0;
    gPictureMovie.play(graph, 1, 0);
    // A movie that cannot play (no frame of it decodes) stays ended instead of being restarted
    // at every frame.
    moviePlaying = gPictureMovie.state(graph) == 1 ? 1 : 0;
  }
}

namespace picture_detail {

PictureEffectTerms ComputeEffectTerms(const PictureRecord& p) {
  PictureEffectTerms t;
  if (p.effectZoomActive) {
    // A zoom of 150 becomes the factor 1.5.
    t.zoomXFactor = Current(p.effectZoomX, p.effectZoomXFrom, p.effectZoomLeft, p.effectZoomFrames) / 100.0;
    t.zoomYFactor = Current(p.effectZoomY, p.effectZoomYFrom, p.effectZoomLeft, p.effectZoomFrames) / 100.0;
  }
  // k rises from 0 to waveHalf and back as the counter goes from 0 to 2 x waveHalf: waveHalf 10
  // and counter 15 give k = 5, so waveX 40 adds 40 x 5 / 10 = 20.
  if (p.waveHalf != 0 && p.waveCounter >= 0) {
    // k stays within int range so that k x wave fits in 64 bits.
    int64_t k = std::clamp<int64_t>(p.waveHalf - Abs64(static_cast<int64_t>(p.waveCounter) - p.waveHalf), -INT32_MAX, INT32_MAX);
    t.zoomXAdd = SaturateInt(static_cast<int64_t>(p.waveX) * k / p.waveHalf);
    t.zoomYAdd = SaturateInt(static_cast<int64_t>(p.waveY) * k / p.waveHalf);
  }
  if (p.effectAngleActive) {
    t.angleAdd = Current(p.effectAngle, p.effectAngleFrom, p.effectAngleLeft, p.effectAngleFrames);
    t.opacityAdd = Current(p.effectOpacity, p.effectOpacityFrom, p.effectOpacityLeft, p.effectOpacityFrames);
  }
  if (p.pivotActive) {
    t.pivot = true;
    t.pivotX = Current(p.pivotX, p.pivotXFrom, p.pivotLeft, p.pivotFrames);
    t.pivotY = Current(p.pivotY, p.pivotYFrom, p.pivotLeft, p.pivotFrames);
  }
  // Shift and shake are summed in 64 bits and only then saturated to int.
  int64_t sx = Current(p.shiftX, p.shiftXFrom, p.shiftLeft, p.shiftFrames);
  int64_t sy = Current(p.shiftY, p.shiftYFrom, p.shiftLeft, p.shiftFrames);
  if (p.shakeCount > 0) {
    // An odd count swings positive and an even one negative. Over one swing the offset goes 0,
    // then shakeX, then 0: h 5 and shakeX 10 give 10 - 3 x 10 / 5 = 4 at left 8 and 3 x 10 / 5 = 6
    // at left 3.
    const int64_t s = p.shakeCount % 2 == 1 ? 1 : -1, h = std::max(1, p.shakeHalfPeriod), left = p.shakeLeft;
    // left and the swing are at most 2^32 apart, so every product fits in 64 bits.
    if (left < h) {
      sx += left * p.shakeX / h * s;
      sy += left * p.shakeY / h * s;
    } else {
      sx += (p.shakeX - (left - h) * p.shakeX / h) * s;
      sy += (p.shakeY - (left - h) * p.shakeY / h) * s;
    }
  }
  t.shiftX = SaturateInt(sx);
  t.shiftY = SaturateInt(sy);
  // The wobble terms are filled only while the zoom is off 100 or still moving.
  if (p.wobbleZoom != 100 || p.wobbleZoomFrom != p.wobbleZoom) {
    const bool rest = p.wobbleLeft < 1;
    t.pointX = rest ? p.wobbleA : Current(p.wobbleA, p.wobbleAFrom, p.wobbleLeft, p.wobbleFrames);
    t.pointY = rest ? p.wobbleB : Current(p.wobbleB, p.wobbleBFrom, p.wobbleLeft, p.wobbleFrames);
    t.pointZoom = rest ? p.wobbleZoom : Current(p.wobbleZoom, p.wobbleZoomFrom, p.wobbleLeft, p.wobbleFrames);
  }
  for (int k = 0; k < 3; ++k) {
    int64_t add = 0;
    if (p.flashLeft >= 1) {
      // Channel 100 is neutral; the flash starts at up to ±510 and falls linearly with flashLeft:
      // channel 200 with 5 of 10 frames left adds 2 x 2.55 x 100 x 5 / 10 = 255.
      double v = 2 * 2.55 * (Channel(p.flashColor, k) - 100) * p.flashLeft / std::max(1, p.flashFrames);
      add += TruncToInt(v);
    }
    if (p.pulseLeft >= 1) {
      // A pulse of one frame has no rise: it adds nothing rather than dividing by 0.
      const int64_t h = p.pulseFrames / 2;
      if (h >= 1) {
        double rise = static_cast<double>(h - Abs64(static_cast<int64_t>(p.pulseLeft) - h)) / static_cast<double>(h);
        add += TruncToInt(2.55 * (Channel(p.pulseColor, k) - 100) * rise);
      }
    }
    int toneNow = Channel(p.tone, k);
    if (p.toneLeft >= 1) toneNow = Current(toneNow, Channel(p.toneFrom, k), p.toneLeft, p.toneFrames);
    // The tone always adds, even with its timer done; a channel of 100 adds 0.
    add += TruncToInt(2 * 2.55 * (toneNow - 100));
    if (p.cyclePeriod >= 1 && (p.cycleMode == 0 || p.cycleMode == 1)) {
      int64_t phase = p.cyclePhase, period = p.cyclePeriod;
      // Mode 0 weighs by |phase - period|, going from full to 0 and back over 2 x period; mode 1
      // weighs by period - phase, falling from full once per period.
      double kk = static_cast<double>(p.cycleMode == 0 ? Abs64(phase - period) : period - phase);
      add += TruncToInt(2 * 2.55 * (Channel(p.cycleColor, k) - 100) * kk / static_cast<double>(period));
    }
    t.colourAdd[k] = SaturateInt(add);
  }
  return t;
}

}  // namespace picture_detail
