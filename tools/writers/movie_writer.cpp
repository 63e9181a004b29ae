/*
 * Encodes a synthetic test movie entirely in memory with libavformat and libavcodec. EncodeMovie
 * picks the encoder and container from the codec and routes the muxer's output through WritePacket
 * and SeekSink into the Encoder's Sink. It then adds the video stream (plus an MP2 stream for
 * MPEG-1 with sound) and writes, in this order, the header, every picture, the sound and the
 * trailer. Each picture comes from DrawFrame, whose left half is MovieFrameColour for its index,
 * so NearestMovieFrame can later tell which frame a decoder showed. Encoder owns the library
 * objects and releases them when it goes out of scope, so each early return only has to yield an
 * empty vector.
 */
#include "tools/writers/movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The libavcodec encoder name for the codec; the empty string after the switch covers values
// outside the enum.
const char* EncoderName(MovieCodec codec) {
  switch (codec) {
    case MovieCodec::Mpeg1: return "mpeg1video";
    case MovieCodec::H264: return "libx264";
    case MovieCodec::Mpeg4: return "mpeg4";
    case MovieCodec::Vp8: return "libvpx";
    case MovieCodec::Theora: return "libtheora";
    case MovieCodec::Wmv: return "wmv2";
  }
  return "";
}

// The libavformat muxer short name, pairing each codec with the container listed at MovieCodec.
const char* ContainerName(MovieCodec codec) {
  switch (codec) {
    case MovieCodec::Mpeg1: return "mpeg";
    case MovieCodec::H264: return "mp4";
    case MovieCodec::Mpeg4: return "avi";
    case MovieCodec::Vp8: return "webm";
    case MovieCodec::Theora: return "ogg";
    case MovieCodec::Wmv: return "asf";
  }
  return "";
}

// The muxer writes into a growing byte vector (it seeks back to patch headers).
struct Sink {
  std::vector<uint8_t> bytes;
  // The read/write cursor; after a seek back it sits before the end, and a seek may also place it
  // past the end.
  int64_t position = 0;
};

// The buffer became const in libavformat 61.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
using WriteBuffer = const uint8_t*;
#else
using WriteBuffer = uint8_t*;
#endif

// Copies `size` bytes at the cursor and grows the vector when the write runs past its end; if a
// seek left the cursor beyond the end, resize zero-fills the gap. The cursor then advances, and
// every byte is reported as written.
int WritePacket(void* opaque, WriteBuffer data, int size) {
  auto* s = static_cast<Sink*>(opaque);
  size_t end = static_cast<size_t>(s->position) + static_cast<size_t>(size);
  if (end > s->bytes.size()) s->bytes.resize(end);
  std::memcpy(s->bytes.data() + s->position, data, static_cast<size_t>(size));
  s->position = static_cast<int64_t>(end);
  return size;
}

// AVSEEK_SIZE asks only for the total length and leaves the cursor alone. AVSEEK_FORCE is only a
// hint, so it is masked off to let the rest compare with SEEK_SET and SEEK_CUR; any other value
// counts from the end, e.g. size 100 and offset -4 give 96. Targets before byte 0 are refused with
// -1.
int64_t SeekSink(void* opaque, int64_t offset, int whence) {
  auto* s = static_cast<Sink*>(opaque);
  if (whence & AVSEEK_SIZE) return static_cast<int64_t>(s->bytes.size());
  whence &= ~AVSEEK_FORCE;
  int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? s->position + offset
                                                                 : static_cast<int64_t>(s->bytes.size()) + offset;
  if (to < 0) return -1;
  s->position = to;
  return to;
}

// A VP8 key frame starts with a 3-byte tag (bit 0 clear), the code 9d 01 2a and the width and
// height as 14-bit little-endian numbers (the top two bits are the scaling).
void PatchVp8KeyFrameSize(AVPacket* packet, int width, int height) {
  uint8_t* d = packet->data;
  // Only key frames are patched: packets with bit 0 set, shorter than ten bytes or lacking the
  // start code pass unchanged. Example: width 320 (0x140) puts 0x40 in d[6] and 1 in d[7]'s low
  // six bits, keeping its two scaling bits.
  if (packet->size < 10 || (d[0] & 1) != 0 || d[3] != 0x9d || d[4] != 0x01 || d[5] != 0x2a) return;
  d[6] = static_cast<uint8_t>(width & 0xFF);
  d[7] = static_cast<uint8_t>((d[7] & 0xC0) | ((width >> 8) & 0x3F));
  d[8] = static_cast<uint8_t>(height & 0xFF);
  d[9] = static_cast<uint8_t>((d[9] & 0xC0) | ((height >> 8) & 0x3F));
}

// Holds every libav object of one encode plus the byte sink. The format context is freed before
// the AVIO context it points to, and the AVIO buffer is freed on its own because avio_context_free
// does not release it.
struct Encoder {
  int keyFrameWidth = 0, keyFrameHeight = 0;  // see MovieSpec
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  Sink sink;

  ~Encoder() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) av_freep(&io->buffer);
    avio_context_free(&io);
  }

  // Sends one frame (nullptr starts the encoder's flush) and writes every packet the encoder then
  // yields. EAGAIN (more input needed) and EOF (flush finished) both end the call with success.
  // Packets are rescaled from the codec's time base to the stream's, since avformat_write_header
  // may have changed the latter.
  bool Drain(AVCodecContext* ctx, AVStream* stream, const AVFrame* in) {
    if (avcodec_send_frame(ctx, in) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(ctx, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // A frame lasts one tick: without it MP4's edit list ends where the last frame starts, and
      // players drop that frame.
      if (ctx == video && packet->duration <= 0) packet->duration = 1;
      av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
      // keyFrameWidth and keyFrameHeight are only set for VP8 and both must be non-zero. The
      // packet is first made writable because its data may be shared; if that fails, it is written
      // unpatched.
      if (ctx == video && keyFrameWidth > 0 && keyFrameHeight > 0 && av_packet_make_writable(packet) >= 0)
        PatchVp8KeyFrameSize(packet, keyFrameWidth, keyFrameHeight);
      packet->stream_index = stream->index;
      // The muxer takes the packet's data and resets it, so the same AVPacket can be refilled by
      // the next receive.
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
  }
};

// Draws into 0xAARRGGBB words, which on a little-endian machine lie in memory as B, G, R, A bytes:
// the AV_PIX_FMT_BGRA input WritePictures gives swscale. The bar starts at w/2 plus up to w/2 - 9,
// so it stays inside the right half. Example: w 160 and index 10 give bar 80 + 70 % 72 = 150,
// covering columns 150 to 157.
void DrawFrame(std::vector<uint32_t>& rgb, int w, int h, int index, int frames) {
  const uint32_t colour = MovieFrameColour(index, frames);
  const int bar = w / 2 + (index * 7) % std::max(w / 2 - 8, 1);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = rgb.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w; ++x) {
      if (x < w / 2) {
        row[x] = 0xFF000000u | colour;
      } else if (x >= bar && x < bar + 8) {
        row[x] = 0xFFFFFFFFu;
      } else {
        // Some texture, so that large frames cost the decoder what real footage would.
        uint32_t v = static_cast<uint32_t>(((x + index * 5) ^ (y * 3)) & 0xFF);
        row[x] = 0xFF000000u | (v << 16) | ((255 - v) << 8) | static_cast<uint32_t>((y + index) & 0xFF);
      }
    }
  }
}

// The time base of 1/fps makes one tick per frame, so a frame's pts is its index. The default bit
// rate is w*h*fps/4, e.g. 160x120 at 30 fps gives 144000 bits per second. The global-header flag
// must be set before avcodec_open2 so containers that ask for it get the codec headers as
// extradata.
bool AddVideo(Encoder& e, const MovieSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(spec.codec));
  if (codec == nullptr) return false;
  e.videoStream = avformat_new_stream(e.format, nullptr);
  e.video = avcodec_alloc_context3(codec);
  if (e.videoStream == nullptr || e.video == nullptr) return false;
  e.video->width = spec.width;
  e.video->height = spec.height;
  e.video->time_base = AVRational{1, spec.fps};
  e.video->framerate = AVRational{spec.fps, 1};
  e.video->pix_fmt = AV_PIX_FMT_YUV420P;
  e.video->gop_size = 12;
  e.video->bit_rate = spec.bitRate > 0 ? spec.bitRate : int64_t{spec.width} * spec.height * spec.fps / 4;
  e.video->thread_count = 1;
  if (spec.codec == MovieCodec::H264) av_opt_set(e.video->priv_data, "preset", "veryfast", 0);
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.video, codec, nullptr) < 0) return false;
  // Copied before the header is written, which is when the muxer may settle on a different stream
  // time base.
  e.videoStream->time_base = e.video->time_base;
  return avcodec_parameters_from_context(e.videoStream->codecpar, e.video) >= 0;
}

// MP2 with interleaved 16-bit stereo; the time base of 1/soundRate makes a frame's pts its first
// sample's index.
bool AddAudio(Encoder& e, const MovieSpec& spec) {
  const AVCodec* codec = avcodec_find_encoder_by_name("mp2");
  if (codec == nullptr) return false;
  e.audioStream = avformat_new_stream(e.format, nullptr);
  e.audio = avcodec_alloc_context3(codec);
  if (e.audioStream == nullptr || e.audio == nullptr) return false;
  e.audio->sample_fmt = AV_SAMPLE_FMT_S16;
  e.audio->sample_rate = spec.soundRate;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  av_channel_layout_copy(&e.audio->ch_layout, &stereo);
  e.audio->bit_rate = 128000;
  e.audio->time_base = AVRational{1, spec.soundRate};
  if (avcodec_open2(e.audio, codec, nullptr) < 0) return false;
  e.audioStream->time_base = e.audio->time_base;
  return avcodec_parameters_from_context(e.audioStream->codecpar, e.audio) >= 0;
}

// Produces as many sample frames as the pictures last. Example: 44100 Hz, 30 frames at 30 fps give
// 44100 frames; with the 1152-frame step that is 39 audio frames, and the last holds 324 sine
// samples followed by silence. Each frame is unreferenced and given a fresh buffer because the
// encoder may still hold the previous one, then the closing Drain(nullptr) flushes the encoder.
bool WriteSound(Encoder& e, const MovieSpec& spec) {
  const int total = static_cast<int>(int64_t{spec.soundRate} * spec.frames / spec.fps);
  const int step = e.audio->frame_size > 0 ? e.audio->frame_size : 1152;
  AVFrame* f = av_frame_alloc();
  if (f == nullptr) return false;
  bool ok = true;
  for (int at = 0; ok && at < total; at += step) {
    av_frame_unref(f);
    f->nb_samples = step;
    f->format = AV_SAMPLE_FMT_S16;
    f->sample_rate = spec.soundRate;
    ok = av_channel_layout_copy(&f->ch_layout, &e.audio->ch_layout) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    if (!ok) break;
    auto* s = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < step; ++i) {
      double t = static_cast<double>(at + i) / spec.soundRate;
      auto v = static_cast<int16_t>(at + i < total ? spec.soundPeak * std::sin(2 * M_PI * spec.soundFrequency * t) : 0);
      // Interleaved stereo: both channels get the same value.
      s[2 * i] = v;
      s[2 * i + 1] = v;
    }
    f->pts = at;
    ok = e.Drain(e.audio, e.audioStream, f);
  }
  av_frame_free(&f);
  return ok && e.Drain(e.audio, e.audioStream, nullptr);
}

// One RGB canvas is reused for every picture and converted to YUV 4:2:0 into the single AVFrame.
bool WritePictures(Encoder& e, const MovieSpec& spec) {
  std::vector<uint32_t> rgb(static_cast<size_t>(spec.width) * spec.height);
  e.scaler = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                            AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  e.frame = av_frame_alloc();
  if (e.scaler == nullptr || e.frame == nullptr) return false;
  e.frame->format = AV_PIX_FMT_YUV420P;
  e.frame->width = spec.width;
  e.frame->height = spec.height;
  if (av_frame_get_buffer(e.frame, 0) < 0) return false;
  for (int k = 0; k < spec.frames; ++k) {
    // The encoder may still reference the previous picture's buffer, so the frame is made writable
    // before it is overwritten.
    if (av_frame_make_writable(e.frame) < 0) return false;
    DrawFrame(rgb, spec.width, spec.height, k, spec.frames);
    const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(rgb.data())};
    const int srcStride[1] = {spec.width * 4};
    sws_scale(e.scaler, src, srcStride, 0, spec.height, e.frame->data, e.frame->linesize);
    e.frame->pts = k;
    if (!e.Drain(e.video, e.videoStream, e.frame)) return false;
  }
  return e.Drain(e.video, e.videoStream, nullptr);
}

}  // namespace

// Red rises from 30 to 230 and green falls from 220 to 20 across the frames, while blue stays 128.
// With 30 frames, span is 29: index 0 gives (30, 220), index 15 gives 200*15/29 = 103, i.e. (133,
// 117), and index 29 gives (230, 20). A single frame uses span 1.
uint32_t MovieFrameColour(int index, int frames) {
  const int span = std::max(frames - 1, 1);
  const uint32_t r = static_cast<uint32_t>(30 + 200 * index / span);
  const uint32_t g = static_cast<uint32_t>(220 - 200 * index / span);
  return (r << 16) | (g << 8) | 128u;
}

// Compares by the sum of absolute differences over blue, green and red; on a tie the earlier frame
// wins. With frames <= 0 the loop never runs and the result is -1.
int NearestMovieFrame(uint32_t rgb, int frames) {
  int best = -1, bestDistance = 1 << 30;
  for (int i = 0; i < frames; ++i) {
    const uint32_t e = MovieFrameColour(i, frames);
    int d = 0;
    for (int shift : {0, 8, 16})
      d += std::abs(static_cast<int>((rgb >> shift) & 0xFF) - static_cast<int>((e >> shift) & 0xFF));
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // Only a match closer than 30 in total counts; anything farther is reported as no frame.
  return bestDistance < 30 ? best : -1;
}

bool HasMovieEncoder(MovieCodec codec) { return avcodec_find_encoder_by_name(EncoderName(codec)) != nullptr; }

// Any non-positive size, rate or frame count yields an empty vector before libav is touched.
// Library logging is silenced for the whole process.
std::vector<uint8_t> EncodeMovie(const MovieSpec& spec) {
  if (spec.width <= 0 || spec.height <= 0 || spec.fps <= 0 || spec.frames <= 0) return {};
  av_log_set_level(AV_LOG_QUIET);
  Encoder e;
  if (spec.codec == MovieCodec::Vp8) {
    // VP8 stores each dimension in 14 bits, hence the 16383 ceiling; 0 keeps the real size.
    e.keyFrameWidth = std::clamp(spec.keyFrameWidth, 0, 16383);
    e.keyFrameHeight = std::clamp(spec.keyFrameHeight, 0, 16383);
  }
  const bool mpeg1 = spec.codec == MovieCodec::Mpeg1;
  if (avformat_alloc_output_context2(&e.format, nullptr, ContainerName(spec.codec), nullptr) < 0) return {};
  // The AVIO context is write-only (flag 1, no read callback) and writes through a 32 KiB buffer.
  auto* buffer = static_cast<uint8_t*>(av_malloc(32768));
  if (buffer == nullptr) return {};
  e.io = avio_alloc_context(buffer, 32768, 1, &e.sink, nullptr, WritePacket, SeekSink);
  if (e.io == nullptr) {
    // Encoder frees io->buffer only once io exists, so this buffer is released here.
    av_free(buffer);
    return {};
  }
  e.format->pb = e.io;
  // Marks pb as caller-owned, so libavformat neither opens nor closes it.
  e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  e.packet = av_packet_alloc();
  if (e.packet == nullptr || !AddVideo(e, spec)) return {};
  // Sound is only added for MPEG-1, and only when asked for.
  if (mpeg1 && spec.withSound && !AddAudio(e, spec)) return {};
  if (avformat_write_header(e.format, nullptr) < 0) return {};
  if (!WritePictures(e, spec)) return {};
  if (e.audio != nullptr && !WriteSound(e, spec)) return {};
  if (av_write_trailer(e.format) < 0) return {};
  // Pushes any bytes still in the AVIO buffer into the sink before its contents are returned.
  avio_flush(e.io);
  return e.sink.bytes;
}
