#include "tools/writers/sound_writer.h"

#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

void AppendPage(std::vector<uint8_t>& out, const ogg_page& page) {
  out.insert(out.end(), page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
}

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

std::vector<uint8_t> EncodeSndfile(int format, const std::vector<float>& samples, int channels, int rate) {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* user) -> sf_count_t { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->data.size()); };
  io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
    auto* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? static_cast<sf_count_t>(f->data.size()) : 0;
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

}  // namespace

std::vector<float> MakeToneSamples(const std::vector<ToneSegment>& segments, int channels, int rate, float amplitude) {
  std::vector<float> out;
  double phase = 0;
  for (const ToneSegment& s : segments) {
    for (int i = 0; i < s.frames; ++i) {
      float v = s.frequency > 0 ? amplitude * static_cast<float>(std::sin(phase)) : 0.0f;
      phase += 2.0 * M_PI * s.frequency / rate;
      if (phase > 2.0 * M_PI) phase -= 2.0 * M_PI;
      for (int c = 0; c < channels; ++c) out.push_back(v);
    }
  }
  return out;
}

std::vector<uint8_t> EncodeAudio(AudioFormat format, const std::vector<float>& samples, int channels, int rate,
                                 const std::vector<std::pair<std::string, std::string>>& comments) {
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
