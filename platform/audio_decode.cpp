// The four decoders. Each reads the shared file image through its own cursor, so clones of a
// streamed sound decode independently.
#include <mpg123.h>
#include <opusfile.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/audio_decoder.h"

namespace platform {
namespace {

struct MemoryCursor {
  AudioImage image;
  int64_t pos = 0;
  int64_t size() const { return static_cast<int64_t>(image->size()); }
  size_t ReadInto(void* dst, size_t bytes) {
    int64_t left = size() - pos;
    if (left <= 0) return 0;
    size_t n = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(bytes)));
    std::memcpy(dst, image->data() + pos, n);
    pos += static_cast<int64_t>(n);
    return n;
  }
  // whence as in lseek; -1 for a position outside the image.
  int64_t SeekTo(int64_t offset, int whence) {
    int64_t base = whence == SEEK_CUR ? pos : whence == SEEK_END ? size() : 0;
    if ((offset > 0 && base > INT64_MAX - offset)) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > size()) return -1;
    pos = target;
    return pos;
  }
};

bool RateAndChannelsUsable(int channels, long rate) {
  return (channels == 1 || channels == 2) && rate >= kMinSourceRate && rate <= kMaxSourceRate;
}

// What every decoder hands the mixer: a non-finite sample (float files may hold them) becomes
// silence, since one would turn the whole shared mix into NaN; the rest stays within -1..1.
void KeepFinite(float* samples, int frames, int channels) {
  const size_t n = static_cast<size_t>(std::max(frames, 0)) * static_cast<size_t>(channels);
  for (size_t i = 0; i < n; ++i) {
    const float s = samples[i];
    samples[i] = std::isfinite(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f;
  }
}

// --- Ogg Vorbis -------------------------------------------------------------------------------

class VorbisDecoder : public AudioDecoder {
 public:
  explicit VorbisDecoder(const AudioImage& image) { cursor_.image = image; }
  ~VorbisDecoder() override {
    if (open_) ov_clear(&file_);
  }
  bool Open() {
    ov_callbacks cb{};
    cb.read_func = [](void* ptr, size_t size, size_t n, void* src) -> size_t {
      if (size == 0) return 0;
      return static_cast<MemoryCursor*>(src)->ReadInto(ptr, size * n) / size;
    };
    cb.seek_func = [](void* src, ogg_int64_t off, int whence) -> int {
      return static_cast<MemoryCursor*>(src)->SeekTo(off, whence) < 0 ? -1 : 0;
    };
    cb.close_func = nullptr;
    cb.tell_func = [](void* src) -> long { return static_cast<long>(static_cast<MemoryCursor*>(src)->pos); };
    if (ov_open_callbacks(&cursor_, &file_, nullptr, 0, cb) != 0) return false;
    open_ = true;
    vorbis_info* info = ov_info(&file_, -1);
    if (!info || !RateAndChannelsUsable(info->channels, info->rate)) return false;
    channels_ = info->channels;
    rate_ = static_cast<int>(info->rate);
    return true;
  }
  int Read(float* out, int frames) override {
    int done = 0;
    int emptyReads = 0;
    while (done < frames) {
      float** pcm = nullptr;
      int section = 0;
      long got = ov_read_float(&file_, &pcm, frames - done, &section);
      if (got == OV_HOLE) {
        if (++emptyReads > 64) break;
        continue;
      }
      if (got <= 0) break;
      // A chained stream whose later link changes the layout ends here.
      vorbis_info* info = ov_info(&file_, section);
      if (!info || info->channels != channels_) break;
      for (long i = 0; i < got; ++i)
        for (int c = 0; c < channels_; ++c) out[(done + i) * channels_ + c] = pcm[c][i];
      done += static_cast<int>(got);
    }
    KeepFinite(out, done, channels_);
    return done;
  }
  bool Seek(int64_t frame) override { return ov_pcm_seek(&file_, frame) == 0; }
  int64_t StatedLength() override {
    ogg_int64_t total = ov_pcm_total(&file_, -1);
    return total < 0 ? -1 : total;
  }

 private:
  MemoryCursor cursor_;
  OggVorbis_File file_{};
  bool open_ = false;
};

// --- Ogg Opus (always decoded to stereo at 48 kHz) ----------------------------------------------

class OpusDecoder : public AudioDecoder {
 public:
  explicit OpusDecoder(const AudioImage& image) : image_(image) {}
  ~OpusDecoder() override {
    if (file_) op_free(file_);
  }
  bool Open() {
    int error = 0;
    file_ = op_open_memory(image_->data(), image_->size(), &error);
    if (!file_) return false;
    channels_ = 2;
    rate_ = 48000;
    return true;
  }
  int Read(float* out, int frames) override {
    int done = 0;
    int holes = 0;
    while (done < frames) {
      int got = op_read_float_stereo(file_, out + done * 2, (frames - done) * 2);
      if (got == OP_HOLE) {
        if (++holes > 64) break;
        continue;
      }
      if (got <= 0) break;
      done += got;
    }
    KeepFinite(out, done, channels_);
    return done;
  }
  bool Seek(int64_t frame) override { return op_pcm_seek(file_, frame) == 0; }
  int64_t StatedLength() override {
    ogg_int64_t total = op_pcm_total(file_, -1);
    return total < 0 ? -1 : total;
  }

 private:
  AudioImage image_;
  OggOpusFile* file_ = nullptr;
};

// --- WAV, AIFF, FLAC ---------------------------------------------------------------------------

class SndfileDecoder : public AudioDecoder {
 public:
  explicit SndfileDecoder(const AudioImage& image) { cursor_.image = image; }
  ~SndfileDecoder() override {
    if (file_) sf_close(file_);
  }
  bool Open() {
    io_.get_filelen = [](void* src) -> sf_count_t { return static_cast<MemoryCursor*>(src)->size(); };
    io_.seek = [](sf_count_t off, int whence, void* src) -> sf_count_t {
      return static_cast<MemoryCursor*>(src)->SeekTo(off, whence);
    };
    io_.read = [](void* ptr, sf_count_t count, void* src) -> sf_count_t {
      if (count <= 0) return 0;
      return static_cast<sf_count_t>(static_cast<MemoryCursor*>(src)->ReadInto(ptr, static_cast<size_t>(count)));
    };
    io_.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io_.tell = [](void* src) -> sf_count_t { return static_cast<MemoryCursor*>(src)->pos; };
    SF_INFO info{};
    file_ = sf_open_virtual(&io_, SFM_READ, &info, &cursor_);
    if (!file_) return false;
    int major = info.format & SF_FORMAT_TYPEMASK;
    if (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX && major != SF_FORMAT_AIFF &&
        major != SF_FORMAT_FLAC && major != SF_FORMAT_RF64)
      return false;
    if (!RateAndChannelsUsable(info.channels, info.samplerate)) return false;
    channels_ = info.channels;
    rate_ = info.samplerate;
    stated_ = info.frames;
    return true;
  }
  int Read(float* out, int frames) override {
    sf_count_t got = sf_readf_float(file_, out, frames);
    if (got <= 0) return 0;
    KeepFinite(out, static_cast<int>(got), channels_);
    return static_cast<int>(got);
  }
  bool Seek(int64_t frame) override { return sf_seek(file_, frame, SEEK_SET) == frame; }
  int64_t StatedLength() override { return stated_; }

 private:
  MemoryCursor cursor_;
  SF_VIRTUAL_IO io_{};
  SNDFILE* file_ = nullptr;
  int64_t stated_ = -1;
};

// --- MP3 -----------------------------------------------------------------------------------------

constexpr long kMpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

class Mpg123Decoder : public AudioDecoder {
 public:
  explicit Mpg123Decoder(const AudioImage& image) { cursor_.image = image; }
  ~Mpg123Decoder() override {
    if (handle_) mpg123_delete(handle_);
  }
  bool Open() {
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
    handle_ = mpg123_new(nullptr, nullptr);
    if (!handle_) return false;
    mpg123_param(handle_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_FORCE_FLOAT, 0.0);
    // The output keeps the file's own rate and the mixer resamples: a later frame at another rate
    // ends the stream. The library's own resampling would also make its length query walk every
    // frame a header claims.
    mpg123_param(handle_, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);
    // Garbage between frames is skipped only over a short stretch, so noise never plays as MP3.
    mpg123_param(handle_, MPG123_RESYNC_LIMIT, 2048, 0.0);
    mpg123_format_none(handle_);
    for (long rate : kMpegRates) mpg123_format(handle_, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    auto readFn = [](void* src, void* buf, size_t n) -> ssize_t {
      return static_cast<ssize_t>(static_cast<MemoryCursor*>(src)->ReadInto(buf, n));
    };
    auto seekFn = [](void* src, off_t off, int whence) -> off_t {
      return static_cast<off_t>(static_cast<MemoryCursor*>(src)->SeekTo(off, whence));
    };
    if (mpg123_replace_reader_handle(handle_, readFn, seekFn, nullptr) != MPG123_OK) return false;
    if (mpg123_open_handle(handle_, &cursor_) != MPG123_OK) return false;
    long rate = 0;
    int channels = 0, encoding = 0;
    if (mpg123_getformat(handle_, &rate, &channels, &encoding) != MPG123_OK) return false;
    if (encoding != MPG123_ENC_FLOAT_32 || !RateAndChannelsUsable(channels, rate)) return false;
    // Later frames keep the first frame's channel count; a change of rate shows as a new format.
    mpg123_format_none(handle_);
    for (long r : kMpegRates) mpg123_format(handle_, r, channels, encoding);
    channels_ = channels;
    rate_ = static_cast<int>(rate);
    // The most frames the file could hold: every byte in frames of the lowest bitrate its MPEG
    // version has (32 kbit/s for MPEG-1, 8 for MPEG-2 and 2.5).
    mpg123_frameinfo info{};
    const int64_t lowestBitrate = mpg123_info(handle_, &info) == MPG123_OK && info.version == MPG123_1_0 ? 32000 : 8000;
    maxFrames_ = cursor_.size() * 8 * rate / lowestBitrate + 1;
    return true;
  }
  int Read(float* out, int frames) override {
    if (rateChanged_) return 0;
    size_t want = static_cast<size_t>(frames) * channels_ * sizeof(float);
    size_t doneBytes = 0;
    int stalls = 0;
    while (doneBytes < want) {
      size_t got = 0;
      int rc = mpg123_read(handle_, reinterpret_cast<unsigned char*>(out) + doneBytes, want - doneBytes, &got);
      doneBytes += got;
      if (rc == MPG123_NEW_FORMAT) {
        long rate = 0;
        int channels = 0, encoding = 0;
        mpg123_getformat(handle_, &rate, &channels, &encoding);
        rateChanged_ = rate != rate_;
        if (rateChanged_ || channels != channels_ || encoding != MPG123_ENC_FLOAT_32) break;
        continue;
      }
      if (rc != MPG123_OK) break;
      if (got == 0 && ++stalls > 64) break;
    }
    const int done = static_cast<int>(doneBytes / (sizeof(float) * channels_));
    KeepFinite(out, done, channels_);
    return done;
  }
  bool Seek(int64_t frame) override {
    rateChanged_ = false;
    return mpg123_seek(handle_, static_cast<off_t>(frame), SEEK_SET) == static_cast<off_t>(frame);
  }
  int64_t StatedLength() override {
    off_t n = mpg123_length(handle_);
    // A header claiming more than the file can hold is replaced by a count of the frames there
    // (the scan reads each frame header once, so it is bounded by the file's size).
    if (n > maxFrames_ && mpg123_scan(handle_) == MPG123_OK) n = mpg123_length(handle_);
    return n < 0 || n > maxFrames_ ? -1 : static_cast<int64_t>(n);
  }

 private:
  MemoryCursor cursor_;
  mpg123_handle* handle_ = nullptr;
  int64_t maxFrames_ = 0;
  bool rateChanged_ = false;
};

bool StartsWith(const std::vector<unsigned char>& data, size_t at, const char* text) {
  size_t n = std::strlen(text);
  return data.size() >= at + n && std::memcmp(data.data() + at, text, n) == 0;
}

// An MP3 image begins with an ID3v2 tag or with a frame header (11 sync bits, a valid layer,
// bitrate and sampling-rate index).
bool LooksLikeMp3(const std::vector<unsigned char>& d) {
  if (StartsWith(d, 0, "ID3")) return true;
  if (d.size() < 4) return false;
  if (d[0] != 0xFF || (d[1] & 0xE0) != 0xE0) return false;
  int layer = (d[1] >> 1) & 3;
  int bitrate = d[2] >> 4;
  int rate = (d[2] >> 2) & 3;
  return layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

template <typename Decoder>
std::unique_ptr<AudioDecoder> Try(const AudioImage& image) {
  auto decoder = std::make_unique<Decoder>(image);
  if (!decoder->Open()) return nullptr;
  return decoder;
}

}  // namespace

std::unique_ptr<AudioDecoder> OpenAudioDecoder(const AudioImage& image) {
  if (!image || image->empty()) return nullptr;
  const std::vector<unsigned char>& d = *image;
  if (StartsWith(d, 0, "OggS")) {
    // The first page carries the identification header of the one logical stream we play.
    size_t scan = std::min<size_t>(d.size(), 256);
    for (size_t i = 0; i + 8 <= scan; ++i) {
      if (std::memcmp(d.data() + i, "OpusHead", 8) == 0) return Try<OpusDecoder>(image);
      if (d[i] == 1 && std::memcmp(d.data() + i + 1, "vorbis", 6) == 0) return Try<VorbisDecoder>(image);
    }
    return nullptr;
  }
  if ((StartsWith(d, 0, "RIFF") || StartsWith(d, 0, "RF64")) && StartsWith(d, 8, "WAVE"))
    return Try<SndfileDecoder>(image);
  if (StartsWith(d, 0, "FORM") && (StartsWith(d, 8, "AIFF") || StartsWith(d, 8, "AIFC")))
    return Try<SndfileDecoder>(image);
  if (StartsWith(d, 0, "fLaC")) return Try<SndfileDecoder>(image);
  if (LooksLikeMp3(d)) return Try<Mpg123Decoder>(image);
  return nullptr;
}

}  // namespace platform
