/*
 * Encodes interleaved float samples into in-memory audio files. EncodeAudio dispatches: Ogg Vorbis
 * goes through libvorbis and libogg directly and takes comment tags, while the other formats go
 * through libsndfile with virtual I/O over a growing byte vector. EncodeSplicedMp3 joins the
 * frames of several separately encoded MP3 segments and keeps only a leading Xing/Info frame, with
 * the claimed frame count patched in. MakeToneSamples and MakeTuneSamples produce the sample
 * vectors these encoders take.
 */
#include "tools/writers/sound_writer.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// An Ogg page in a file is its header bytes followed by its body bytes.
void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

// Returns an empty vector if the VBR setup at quality 0.6 fails. Samples are split into
// per-channel buffers in chunks of at most 1024 frames; a trailing partial frame (size not a
// multiple of channels) is ignored. After the input runs out, a zero-length write marks the end of
// the stream, and the loop ends once a page with the end-of-stream flag appears or after a final
// flush.
std::vector<uint8_t> EncodeVorbis(const std::vector<float>& samples, int channels, int rate,
                                  const std::vector<std::pair<std::string, std::string>>& comments) {
  std::vector<uint8_t> out;
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, channels, rate, 0.6f) != 0) {
    vorbis_info_clear(&info);
    return out;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  for (const auto& [key, value] : comments) vorbis_comment_add_tag(&comment, key.c_str(), value.c_str());
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, 0x47525558);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  while (ogg_stream_flush(&stream, &page) != 0) AppendPage(out, page);
  const long frames = static_cast<long>(samples.size() / static_cast<size_t>(channels));
  long done = 0;
  bool eos = false;
  while (!eos) {
    long chunk = std::min<long>(1024, frames - done);
    if (chunk > 0) {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      for (long i = 0; i < chunk; ++i)
        for (int c = 0; c < channels; ++c) buffer[c][i] = samples[static_cast<size_t>((done + i) * channels + c)];
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      done += chunk;
    } else {
      // Writing zero frames tells libvorbis that the input is complete, so it emits the last
      // blocks with the end-of-stream mark.
      vorbis_analysis_wrote(&dsp, 0);
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          AppendPage(out, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    // If the end has been signalled but pageout gave no end-of-stream page, the remaining pages
    // are flushed; eos is set regardless so the loop cannot repeat.
    if (chunk <= 0 && !eos) {
      while (ogg_stream_flush(&stream, &page) != 0) {
        AppendPage(out, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return out;
}

struct MemoryFile {
  std::vector<uint8_t> data;
  sf_count_t pos = 0;
};

// Builds libsndfile virtual I/O over a MemoryFile with fseek-like seek, reads clamped to the bytes
// present and writes that grow the vector. An SF_INFO combination that libsndfile rejects, or a
// failed open, yields an empty vector. The frame count passed is samples divided by channels, and
// sf_close finishes the file before its bytes are returned.
std::vector<uint8_t> EncodeSndfile(int format, const std::vector<float>& samples, int channels, int rate) {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); };
  io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? static_cast<sf_count_t>(f->data.size()) : 0;
    // A target before byte 0 is refused with -1; past the end is allowed and filled by the next
    // write.
    if (base + offset < 0) return -1;
    f->pos = base + offset;
    return f->pos;
  };
  io.read = [](void* ptr, sf_count_t count, void* user) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t left = static_cast<sf_count_t>(f->data.size()) - f->pos;
    sf_count_t n = std::max<sf_count_t>(0, std::min(left, count));
    if (n > 0) std::memcpy(ptr, f->data.data() + f->pos, static_cast<size_t>(n));
    f->pos += n;
    return n;
  };
  io.write = [](const void* ptr, sf_count_t count, void* user) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(user);
    size_t end = static_cast<size_t>(f->pos + count);
    if (f->data.size() < end) f->data.resize(end);
    std::memcpy(f->data.data() + f->pos, ptr, static_cast<size_t>(count));
    f->pos += count;
    return count;
  };
  io.tell = [](void* user) -> sf_count_t { return static_cast<MemoryFile*>(user)->pos; };
  MemoryFile file;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) return {};
  SNDFILE* sf = sf_open_virtual(&io, SFM_WRITE, &info, &file);
  if (!sf) return {};
  sf_writef_float(sf, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels)));
  sf_close(sf);
  return file.data;
}

// The byte length of the Layer III frame whose header starts at `at`; 0 when none starts there.
size_t Mp3FrameSize(const std::vector<uint8_t>& f, size_t at) {
  // Requires the sync bits and the layer field value 1, which means Layer III.
  if (at + 4 > f.size() || f[at] != 0xFF || (f[at + 1] & 0xE0) != 0xE0 || ((f[at + 1] >> 1) & 3) != 1) return 0;
  static const int kBitrates[2][15] = {{0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
                                       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}};
  static const int kRates[3] = {44100, 48000, 32000};
  const int version = (f[at + 1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  const int bitrateIndex = f[at + 2] >> 4, rateIndex = (f[at + 2] >> 2) & 3;
  // Rejects the reserved version, the free-format and invalid bit-rate indexes, and the reserved
  // sample-rate index.
  if (version == 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return 0;
  const int rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  const int bitrate = kBitrates[version == 3 ? 0 : 1][bitrateIndex] * 1000;
  // Example: MPEG-1 with bit-rate index 9 (128 kbps) at 44100 Hz gives 144*128000/44100 = 417
  // bytes, plus 1 when the padding bit is set. MPEG-2 and 2.5 use the second bit-rate row, factor
  // 72, and the rate halved or quartered.
  return static_cast<size_t>((version == 3 ? 144 : 72) * bitrate / rate + ((f[at + 2] >> 1) & 1));
}

// Searches the frame after its 4-byte header, but no further than 48 bytes from the frame's start,
// for an "Xing" or "Info" tag; on a match, *tag receives the tag's offset in the file.
bool HasXingTag(const std::vector<uint8_t>& f, size_t at, size_t size, size_t* tag) {
  for (size_t i = at + 4; i + 4 <= at + std::min<size_t>(size, 48); ++i)
    if (std::memcmp(f.data() + i, "Xing", 4) == 0 || std::memcmp(f.data() + i, "Info", 4) == 0) {
      *tag = i;
      return true;
    }
  return false;
}

}  // namespace

std::vector<uint8_t> EncodeSplicedMp3(const std::vector<Mp3Segment>& segments, uint32_t claimedFrames) {
  std::vector<uint8_t> out;
  for (const Mp3Segment& segment : segments) {
    const std::vector<uint8_t> f = EncodeAudio(AudioFormat::Mp3, segment.samples, segment.channels, segment.rate);
    size_t at = 0;
    if (f.size() >= 10 && std::memcmp(f.data(), "ID3", 3) == 0)
      at = 10 + (size_t{f[6]} << 21 | size_t{f[7]} << 14 | size_t{f[8]} << 7 | f[9]);
    // Walks frames until one fails to parse or would run past the segment's end.
    for (size_t size; (size = Mp3FrameSize(f, at)) > 0 && at + size <= f.size(); at += size) {
      const auto begin = f.begin() + static_cast<std::ptrdiff_t>(at);
      const auto end = begin + static_cast<std::ptrdiff_t>(size);
      size_t tag = 0;
      // Plain frames are appended. A tag frame is kept only while nothing has been output yet, so
      // later segments' tag frames are dropped.
      if (!HasXingTag(f, at, size, &tag)) {
        out.insert(out.end(), begin, end);
      } else if (out.empty()) {
        // The tag's flags (bit 0: a frame count follows) and the count, big-endian.
        std::vector<uint8_t> frame(begin, end);
        const size_t flags = tag - at + 4;
        // A tag frame too short to hold flags and count makes the whole result empty.
        if (flags + 8 > frame.size()) return {};
        // Sets bit 0 in the flags' lowest big-endian byte; the count follows, e.g. 1000 is written
        // as 00 00 03 E8.
        frame[flags + 3] |= 1;
        for (size_t i = 0; i < 4; ++i) frame[flags + 4 + i] = static_cast<uint8_t>(claimedFrames >> (24 - 8 * i));
        out = std::move(frame);
      }
    }
  }
  return out;
}

// The phase runs on across segments, so adjacent tones join without a jump; a frequency of 0
// yields silence and leaves the phase unchanged. Every channel gets the same value.
std::vector<float> MakeToneSamples(const std::vector<ToneSegment>& segments, int channels, int rate, float amplitude) {
  std::vector<float> out;
  double phase = 0;
  for (const ToneSegment& s : segments) {
    for (int i = 0; i < s.frames; ++i) {
      float v = s.frequency > 0 ? amplitude * static_cast<float>(std::sin(phase)) : 0.0f;
      phase += 2.0 * M_PI * s.frequency / rate;
      // One subtraction keeps the phase within range as long as each step stays under 2π, i.e. the
      // frequency is below the rate.
      if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
      for (int c = 0; c < channels; ++c) out.push_back(v);
    }
  }
  return out;
}

// Each note has a linear attack over rate/40 frames (1102 at 44100 Hz) and is multiplied by (1 -
// i/frames)^2. Example: at the middle of a note the envelope is 1 * 0.25. The phase restarts at 0
// for every note.
std::vector<float> MakeTuneSamples(const std::vector<ToneSegment>& notes, int channels, int rate, float amplitude) {
  std::vector<float> out;
  const int attack = std::max(1, rate / 40);  // 25 ms: a soft onset spreads little into other notes
  for (const ToneSegment& n : notes) {
    for (int i = 0; i < n.frames; ++i) {
      // Each note starts at phase 0 and has died away by its last frame: any two notes join, and
      // the last one joins the first, at silence.
      const double rest = 1.0 - static_cast<double>(i) / n.frames;
      const double envelope = std::min(1.0, static_cast<double>(i) / attack) * rest * rest;
      const double phase = 2.0 * M_PI * n.frequency * i / rate;
      const float v = n.frequency > 0 ? static_cast<float>(amplitude * envelope * std::sin(phase)) : 0.0f;
      for (int c = 0; c < channels; ++c) out.push_back(v);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeAudio(AudioFormat format, const std::vector<float>& samples, int channels, int rate,
                                 const std::vector<std::pair<std::string, std::string>>& comments) {
  // Zero channels would divide the frame counts by zero and a non-positive rate cannot be encoded,
  // so both yield an empty vector. The comments are used only for Ogg Vorbis.
  if (channels < 1 || rate <= 0) return {};
  switch (format) {
    case AudioFormat::OggVorbis: return EncodeVorbis(samples, channels, rate, comments);
    case AudioFormat::OggOpus: return EncodeSndfile(SF_FORMAT_OGG | SF_FORMAT_OPUS, samples, channels, rate);
    case AudioFormat::Wav: return EncodeSndfile(SF_FORMAT_WAV | SF_FORMAT_PCM_16, samples, channels, rate);
    case AudioFormat::Aiff: return EncodeSndfile(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, samples, channels, rate);
    case AudioFormat::Flac: return EncodeSndfile(SF_FORMAT_FLAC | SF_FORMAT_PCM_16, samples, channels, rate);
    case AudioFormat::Mp3: return EncodeSndfile(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, samples, channels, rate);
  }
  return {};
}
