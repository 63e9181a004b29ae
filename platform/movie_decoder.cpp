// Movie files through libavformat, libavcodec, libswscale and libswresample. Input is untrusted:
// probing reads a bounded amount, the codecs refuse frames beyond the frame bound before they
// allocate them, a frame of another size than the track states ends the movie, and every loop
// over the packets of a damaged file ends after a bounded amount of decoding.
#include "platform/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dx_file.h"
#include "platform/graphics_internal.h"

namespace platform {

// Where the container's bytes come from: an open file of the file layer or memory. Outside the
// anonymous namespace: the decoder's state (external linkage) holds one.
struct MovieByteSource {
  int file = 0;
  const uint8_t* data = nullptr;
  int64_t size = 0;
  int64_t position = 0;
};

namespace {

constexpr int kIoBufferBytes = 32 * 1024;
constexpr int64_t kProbeBytes = 4 * 1024 * 1024;
constexpr int64_t kAnalyzeMicros = 3 * 1000 * 1000;
// A frame's pixel count beyond which a movie is refused (4096 x 4096: each of the three frame
// buffers of a playing movie is then 64 MiB).
constexpr int64_t kMaxFramePixels = int64_t{4096} * 4096;
// Packets read without a video frame coming out before a damaged file counts as ended.
constexpr int kMaxPacketsPerFrame = 4096;
// Video packets handed to the decoder for one frame: enough for the deepest reordering of the
// shipped codecs and a few damaged packets, so that the work for one frame stays bounded.
constexpr int kMaxVideoPacketsPerFrame = 64;
// libswscale writes whole groups of 16 pixels a row (the last row too) and its vector code may
// store a little past that: converted frames go to rows padded to the group, with slack after.
constexpr int kScalePixelGroup = 16;
constexpr size_t kScaleTailBytes = 256;

int ReadBytes(void* opaque, uint8_t* buffer, int size) {
  auto* src = static_cast<MovieByteSource*>(opaque);
  if (size <= 0) return AVERROR_EOF;
  int64_t n;
  if (src->file > 0) {
    n = DxFileRead(buffer, size, src->file);
    if (n < 0) return AVERROR(EIO);
  } else {
    n = std::min<int64_t>(size, src->size - src->position);
    if (n > 0) std::memcpy(buffer, src->data + src->position, static_cast<size_t>(n));
  }
  if (n <= 0) return AVERROR_EOF;
  src->position += n;
  return static_cast<int>(n);
}

int64_t SeekBytes(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<MovieByteSource*>(opaque);
  if (whence & AVSEEK_SIZE) return src->size;
  whence &= ~AVSEEK_FORCE;
  int64_t to;
  if (whence == SEEK_SET) to = offset;
  else if (whence == SEEK_CUR) to = src->position + offset;
  else if (whence == SEEK_END) to = src->size + offset;
  else return -1;
  if (to < 0 || to > src->size) return -1;
  if (src->file > 0 && DxFileSeek(src->file, to) != 0) return -1;
  src->position = to;
  return to;
}

void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

struct MovieDecoder::State {
  MovieByteSource source;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  int64_t videoStart = 0;  // stream time base
  AVRational videoBase{1, 1};
  SwsContext* scaler = nullptr;
  uint8_t* converted = nullptr;  // the scaler's output, made at the first frame (av_malloc)
  int convertedStride = 0;
  SwrContext* resampler = nullptr;
  int resamplerRate = 0;
  int resamplerInRate = 0;
  int resamplerInFormat = -1;
  int resamplerInChannels = 0;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  AVFrame* audioFrame = nullptr;
  std::vector<float> audioOut;
  MovieAudioSink sink = nullptr;
  void* sinkUser = nullptr;
  int sinkRate = 0;
  bool soundOnly = false;
  bool flushed = false;  // the end of the file was handed to the video decoder
  AVPacket* held = nullptr;  // read while seeking, decoded next
  bool holding = false;
  int64_t lastPts = -1;
  MovieInfo info;

  ~State() {
    swr_free(&resampler);
    sws_freeContext(scaler);
    av_freep(&converted);
    av_frame_free(&frame);
    av_frame_free(&audioFrame);
    av_packet_free(&packet);
    av_packet_free(&held);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
    if (source.file > 0) DxDeleteHandle(source.file);
  }

  bool Open();
  void CountFrames();
  bool HoldStartPacket(int stream, bool keyOnly);
  bool SeekTo(int64_t us);
  int ReadPacket();
  int64_t PacketMicros(const AVPacket* p) const;
  bool OpenCodec(int index, AVCodecContext** out);
  void DecodeAudio(const AVPacket* pkt);
  void ResampleAndSend(const AVFrame* in);
  bool Convert(const AVFrame* in, uint32_t* pixels);
  bool decoded = false;  // `frame` holds a decoded frame not yet converted
};

bool MovieDecoder::State::OpenCodec(int index, AVCodecContext** out) {
  const AVCodecParameters* par = format->streams[index]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  if (codec == nullptr) return false;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (ctx == nullptr) return false;
  *out = ctx;
  if (avcodec_parameters_to_context(ctx, par) < 0) return false;
  // One thread: the decode thread of the movie is its own core, and output stays in step.
  ctx->thread_count = 1;
  // A stream may claim a larger frame than its container: the codec refuses it before allocating.
  ctx->max_pixels = kMaxFramePixels;
  ctx->pkt_timebase = format->streams[index]->time_base;
  return avcodec_open2(ctx, codec, nullptr) >= 0;
}

bool MovieDecoder::State::Open() {
  QuietLibraries();
  uint8_t* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return false;
  io = avio_alloc_context(buffer, kIoBufferBytes, 0, &source, ReadBytes, nullptr, SeekBytes);
  if (io == nullptr) {
    av_free(buffer);
    return false;
  }
  format = avformat_alloc_context();
  if (format == nullptr) return false;
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->probesize = kProbeBytes;
  format->format_probesize = 1 << 20;
  format->max_analyze_duration = kAnalyzeMicros;
  format->max_streams = 16;
  if (avformat_open_input(&format, nullptr, nullptr, nullptr) < 0) {
    format = nullptr;  // freed by the failed open
    return false;
  }
  // Probing decodes too: its codecs get the same frame bound as the movie's own.
  std::vector<AVDictionary*> probeOptions(format->nb_streams, nullptr);
  for (AVDictionary*& o : probeOptions) av_dict_set_int(&o, "max_pixels", kMaxFramePixels, 0);
  const int probed = avformat_find_stream_info(format, probeOptions.empty() ? nullptr : probeOptions.data());
  for (AVDictionary*& o : probeOptions) av_dict_free(&o);
  if (probed < 0) return false;
  videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return false;
  const AVStream* vs = format->streams[videoIndex];
  const int w = vs->codecpar->width, h = vs->codecpar->height;
  if (w <= 0 || h <= 0 || w > gfx::kMaxImageSide || h > gfx::kMaxImageSide ||
      int64_t{w} * h > kMaxFramePixels)
    return false;
  if (!soundOnly && !OpenCodec(videoIndex, &video)) return false;
  audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, videoIndex, nullptr, 0);
  if (audioIndex >= 0 && !OpenCodec(audioIndex, &audio)) {
    avcodec_free_context(&audio);
    audioIndex = -1;
  }
  if (soundOnly && audioIndex < 0) return false;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const int index = static_cast<int>(i);
    // Each reader decodes one track: the frames here, the sound in its own reader.
    const bool wanted = soundOnly ? index == audioIndex : index == videoIndex;
    if (!wanted) format->streams[i]->discard = AVDISCARD_ALL;
  }
  packet = av_packet_alloc();
  held = av_packet_alloc();
  if (held == nullptr) return false;
  frame = av_frame_alloc();
  audioFrame = av_frame_alloc();
  if (packet == nullptr || frame == nullptr || audioFrame == nullptr) return false;

  videoBase = vs->time_base;
  if (videoBase.num <= 0 || videoBase.den <= 0) return false;
  videoStart = vs->start_time != AV_NOPTS_VALUE ? vs->start_time : 0;
  // The nominal rate where the average is near it (some containers' lengths leave out the last
  // frame, which pulls the average up); the average where the rate varies.
  AVRational rate = vs->avg_frame_rate;
  const AVRational nominal = vs->r_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) {
    rate = nominal;
  } else if (nominal.num > 0 && nominal.den > 0) {
    const double ratio = av_q2d(rate) / av_q2d(nominal);
    if (ratio > 0.85 && ratio < 1.15) rate = nominal;
  }
  int64_t frameUs = 0;
  if (rate.num > 0 && rate.den > 0) frameUs = av_rescale(1000000, rate.den, rate.num);
  info.frameTimeUs = std::clamp<int64_t>(frameUs > 0 ? frameUs : 33333, 1, 10 * 1000 * 1000);
  int64_t durationUs = 0;
  if (vs->duration > 0) durationUs = av_rescale_q(vs->duration, videoBase, AVRational{1, 1000000});
  if (durationUs <= 0 && format->duration > 0) durationUs = format->duration;
  info.durationUs = std::clamp<int64_t>(durationUs, 0, int64_t{1} << 45);
  info.frameCount = vs->nb_frames > 0 ? vs->nb_frames
                                      : (info.durationUs + info.frameTimeUs / 2) / info.frameTimeUs;
  info.width = w;
  info.height = h;
  info.hasAudio = audioIndex >= 0;
  if (!soundOnly && vs->nb_frames <= 0) CountFrames();
  return true;
}

// Files that state no frame count give a length that often leaves out the last frame (or, for
// program streams, only an estimate). Counting the frame packets gives both; a file too long to
// count at open keeps the estimate.
void MovieDecoder::State::CountFrames() {
  constexpr int kMaxCountedPackets = 200000;
  constexpr int64_t kMaxCountedBytes = int64_t{64} << 20;
  int64_t frames = 0;
  bool whole = false;
  for (int i = 0; i < kMaxCountedPackets && avio_tell(io) <= kMaxCountedBytes; ++i) {
    if (av_read_frame(format, packet) < 0) {
      whole = true;
      break;
    }
    if (packet->stream_index == videoIndex) ++frames;
    av_packet_unref(packet);
  }
  if (whole && frames > 0) {
    info.frameCount = frames;
    info.durationUs = std::min<int64_t>(frames * info.frameTimeUs, int64_t{1} << 45);
  }
  SeekTo(0);
}

// Reads on to the first packet of `stream` that decoding can start from (with `keyOnly`, a key
// frame of the frames; any sound packet) and holds it for the next read. False at the end, or
// when none comes within a bounded number of packets.
bool MovieDecoder::State::HoldStartPacket(int stream, bool keyOnly) {
  for (int packets = 0; packets < kMaxPacketsPerFrame; ++packets) {
    if (av_read_frame(format, held) < 0) return false;
    if (held->stream_index == stream && (soundOnly || !keyOnly || (held->flags & AV_PKT_FLAG_KEY) != 0)) {
      holding = true;
      return true;
    }
    av_packet_unref(held);
  }
  return false;
}

// Puts the reader on the key frame at or before `us` (the held packet). The decoders are left
// to the caller.
bool MovieDecoder::State::SeekTo(int64_t us) {
  const int stream = soundOnly ? audioIndex : videoIndex;
  const AVStream* st = format->streams[stream];
  const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  av_packet_unref(held);
  holding = false;
  // By time where the container can (a byte seek loses Matroska's and ASF's place). A search by
  // time stamps may land after the target: step back until the key frame there is not later.
  int64_t at = us;
  for (int tries = 0; tries < 6; ++tries) {
    const int64_t ts = av_rescale_q(at, AVRational{1, 1000000}, st->time_base) + start;
    if (av_seek_frame(format, stream, ts, AVSEEK_FLAG_BACKWARD) < 0 || !HoldStartPacket(stream, true)) break;
    if (soundOnly || PacketMicros(held) <= us) return true;
    av_packet_unref(held);
    holding = false;
    if (at == 0) break;
    at = std::max<int64_t>(0, at - (int64_t{500000} << tries));
  }
  // Program streams search by the time stamps of their packs, which can land inside the first
  // frame and so past its key frame: the stream's first byte is the start.
  if (av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0 && HoldStartPacket(stream, true)) return true;
  av_packet_unref(held);
  holding = false;
  // A container that cannot go back by bytes, or whose packets mark no key frame: its start by
  // time (else by bytes), from the first packet there.
  const bool back = av_seek_frame(format, stream, start, AVSEEK_FLAG_BACKWARD) >= 0 ||
                    av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0;
  return back && HoldStartPacket(stream, false);
}

int MovieDecoder::State::ReadPacket() {
  if (holding) {
    holding = false;
    av_packet_move_ref(packet, held);
    return 0;
  }
  return av_read_frame(format, packet);
}

int64_t MovieDecoder::State::PacketMicros(const AVPacket* p) const {
  int64_t t = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
  if (t == AV_NOPTS_VALUE || t < INT64_MIN / 2 || videoStart < INT64_MIN / 2) return -1;
  return av_rescale_q(t - videoStart, videoBase, AVRational{1, 1000000});
}

bool MovieDecoder::State::Convert(const AVFrame* in, uint32_t* pixels) {
  if (in->width != info.width || in->height != info.height) return false;
  scaler = sws_getCachedContext(scaler, in->width, in->height, static_cast<AVPixelFormat>(in->format),
                                info.width, info.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                nullptr);
  if (scaler == nullptr) return false;
  // Every frame has the track's size: the buffer is made once.
  if (converted == nullptr) {
    const int groups = (info.width + kScalePixelGroup - 1) / kScalePixelGroup;
    convertedStride = groups * kScalePixelGroup * 4;
    converted = static_cast<uint8_t*>(
        av_malloc(static_cast<size_t>(convertedStride) * static_cast<size_t>(info.height) + kScaleTailBytes));
    if (converted == nullptr) return false;
  }
  uint8_t* dst[4] = {converted, nullptr, nullptr, nullptr};
  int dstStride[4] = {convertedStride, 0, 0, 0};
  if (sws_scale(scaler, in->data, in->linesize, 0, in->height, dst, dstStride) <= 0) return false;
  // Movies are opaque whatever the source's alpha says.
  const size_t width = static_cast<size_t>(info.width);
  for (int y = 0; y < info.height; ++y) {
    const auto* from = reinterpret_cast<const uint32_t*>(converted + static_cast<size_t>(y) * convertedStride);
    uint32_t* to = pixels + static_cast<size_t>(y) * width;
    for (size_t x = 0; x < width; ++x) to[x] = from[x] | 0xFF000000u;
  }
  return true;
}

void MovieDecoder::State::ResampleAndSend(const AVFrame* in) {
  if (sink == nullptr || sinkRate <= 0 || in->nb_samples <= 0 || in->sample_rate <= 0 ||
      in->ch_layout.nb_channels <= 0)
    return;
  if (resampler == nullptr || resamplerRate != sinkRate || resamplerInRate != in->sample_rate ||
      resamplerInFormat != in->format || resamplerInChannels != in->ch_layout.nb_channels) {
    swr_free(&resampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&resampler, &stereo, AV_SAMPLE_FMT_FLT, sinkRate,
                            const_cast<AVChannelLayout*>(&in->ch_layout),  // not const in older releases
                            static_cast<AVSampleFormat>(in->format), in->sample_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
      swr_free(&resampler);
      return;
    }
    resamplerRate = sinkRate;
    resamplerInRate = in->sample_rate;
    resamplerInFormat = in->format;
    resamplerInChannels = in->ch_layout.nb_channels;
  }
  const int room = swr_get_out_samples(resampler, in->nb_samples);
  if (room <= 0 || room > (1 << 20)) return;
  if (audioOut.size() < static_cast<size_t>(room) * 2) audioOut.resize(static_cast<size_t>(room) * 2);
  uint8_t* out[1] = {reinterpret_cast<uint8_t*>(audioOut.data())};
  const int got = swr_convert(resampler, out, room, const_cast<const uint8_t**>(in->extended_data), in->nb_samples);
  if (got > 0) sink(audioOut.data(), got, sinkUser);
}

void MovieDecoder::State::DecodeAudio(const AVPacket* pkt) {
  if (audio == nullptr || avcodec_send_packet(audio, pkt) < 0) return;
  while (avcodec_receive_frame(audio, audioFrame) >= 0) {
    ResampleAndSend(audioFrame);
    av_frame_unref(audioFrame);
  }
}

MovieDecoder::MovieDecoder(std::unique_ptr<State> state) : s_(std::move(state)) {}
MovieDecoder::~MovieDecoder() = default;

std::unique_ptr<MovieDecoder> MovieDecoder::OpenPath(const char* path, bool soundOnly) {
  if (path == nullptr) return nullptr;
  auto state = std::make_unique<State>();
  state->soundOnly = soundOnly;
  state->source.file = DxFileOpen(path);
  if (state->source.file <= 0) return nullptr;
  state->source.size = DxFileHandleSize(state->source.file);
  if (state->source.size <= 0 || !state->Open()) return nullptr;
  return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

std::unique_ptr<MovieDecoder> MovieDecoder::OpenMemory(const uint8_t* data, size_t size, bool soundOnly) {
  if (data == nullptr || size == 0) return nullptr;
  auto state = std::make_unique<State>();
  state->soundOnly = soundOnly;
  state->source.data = data;
  state->source.size = static_cast<int64_t>(size);
  if (!state->Open()) return nullptr;
  return std::unique_ptr<MovieDecoder>(new MovieDecoder(std::move(state)));
}

const MovieInfo& MovieDecoder::Info() const { return s_->info; }

void MovieDecoder::SetAudioOutput(int rate, MovieAudioSink sink, void* user) {
  s_->sink = sink;
  s_->sinkUser = user;
  s_->sinkRate = std::clamp(rate, 0, 1000000);
}

bool MovieDecoder::NextFrame(uint32_t* pixels, int64_t* ptsUs) {
  return DecodeFrame(ptsUs) && ConvertFrame(pixels);
}

bool MovieDecoder::DecodeFrame(int64_t* ptsUs) {
  State& s = *s_;
  if (s.video == nullptr) return false;
  if (s.decoded) {
    av_frame_unref(s.frame);
    s.decoded = false;
  }
  int videoPackets = 0;
  for (int packets = 0; packets < kMaxPacketsPerFrame;) {
    int r = avcodec_receive_frame(s.video, s.frame);
    if (r >= 0) {
      // A frame of another size than the track's (a stream that claims more than its container)
      // ends the movie: the picture keeps the size it was opened with.
      if (s.frame->width != s.info.width || s.frame->height != s.info.height) {
        av_frame_unref(s.frame);
        return false;
      }
      int64_t pts = s.frame->best_effort_timestamp;
      int64_t us;
      if (pts == AV_NOPTS_VALUE) {
        us = s.lastPts < 0 ? 0 : s.lastPts + s.info.frameTimeUs;
      } else {
        // Saturating: a damaged time stamp must not overflow the subtraction.
        int64_t rel = pts < INT64_MIN / 2 || s.videoStart < INT64_MIN / 2 ? 0 : pts - s.videoStart;
        us = std::clamp<int64_t>(av_rescale_q(rel, s.videoBase, AVRational{1, 1000000}), 0, int64_t{1} << 45);
      }
      s.decoded = true;
      s.lastPts = us;
      *ptsUs = us;
      return true;
    }
    if (r != AVERROR(EAGAIN) || s.flushed) return false;
    r = s.ReadPacket();
    ++packets;
    if (r < 0) {
      avcodec_send_packet(s.video, nullptr);
      s.flushed = true;
      continue;
    }
    const bool video = s.packet->stream_index == s.videoIndex;
    if (video) avcodec_send_packet(s.video, s.packet);  // damaged: skipped
    av_packet_unref(s.packet);
    if (video && ++videoPackets >= kMaxVideoPacketsPerFrame) return false;
  }
  return false;
}

bool MovieDecoder::ConvertFrame(uint32_t* pixels) {
  State& s = *s_;
  if (!s.decoded) return false;
  const bool ok = s.Convert(s.frame, pixels);
  av_frame_unref(s.frame);
  s.decoded = false;
  return ok;
}

bool MovieDecoder::NextSound() {
  State& s = *s_;
  if (!s.soundOnly) return false;
  for (int packets = 0; packets < kMaxPacketsPerFrame; ++packets) {
    if (s.ReadPacket() < 0) return false;
    const bool sound = s.packet->stream_index == s.audioIndex;
    if (sound) s.DecodeAudio(s.packet);
    av_packet_unref(s.packet);
    if (sound) return true;
  }
  return false;
}

bool MovieDecoder::Seek(int64_t us) {
  State& s = *s_;
  const bool ok = s.SeekTo(std::clamp<int64_t>(us, 0, int64_t{1} << 45));
  if (s.decoded) {
    av_frame_unref(s.frame);
    s.decoded = false;
  }
  if (s.video != nullptr) avcodec_flush_buffers(s.video);
  if (s.audio != nullptr) avcodec_flush_buffers(s.audio);
  if (s.resampler != nullptr) swr_init(s.resampler);  // drops what it held back
  s.flushed = false;
  s.lastPts = -1;
  return ok;
}

}  // namespace platform
