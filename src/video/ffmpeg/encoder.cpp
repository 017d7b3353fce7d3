/*
 * Turns pictures and 16-bit stereo sound into one muxed film through FFmpeg. Opening sets up both
 * encoders and their streams, then writes the header, which needs the parameters of both. After
 * that a picture goes through Convert to Encode, and samples go through the resampler and a queue
 * to EncodeSound and Encode; the packets of both meet in the interleaving muxer. Timestamps are
 * plain counters of frames and of samples. Finish empties the queue, drains both encoders and only
 * then writes the trailer.
 */
#include "video/encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace video {
namespace fs = std::filesystem;
namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Codecs {
  const char* muxer;
  const char* video;
  const char* audio;
  AVPixelFormat pixels;
};

// The pixel format also picks the path of a picture: RGB24 is copied as it is, YUV420P goes
// through swscale.
Codecs CodecsOf(Format format) {
  switch (format) {
    case Format::Mkv:
      return {"matroska", "libx264rgb", "flac", AV_PIX_FMT_RGB24};
    case Format::Mp4:
      return {"mp4", "libx264", "aac", AV_PIX_FMT_YUV420P};
    case Format::Webm:
      return {"webm", "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P};
  }
  return {};
}

// Encoder threads: a few, whatever the machine, so that memory stays small.
int Threads() { return std::clamp(av_cpu_count(), 1, 4); }

void SetOption(AVCodecContext* c, const char* name, const char* value) {
  av_opt_set(c->priv_data, name, value, 0);  // an option the encoder lacks is no fault
}

class FfmpegEncoder : public Encoder {
 public:
  FfmpegEncoder(fs::path target, fs::path file, Format format, Settings settings)
      : target(std::move(target)), path(std::move(file)), settings(settings), format(format) {
    // FFmpeg's own notes are for its programs' users; failures come back as results.
    av_log_set_level(AV_LOG_ERROR);
    Open();
  }
  ~FfmpegEncoder() override {
    // The file is still open here only if Finish was not called or did not get as far as closing
    // it. avformat_free_context does not close it, so this comes first.
    if (mux && mux->pb) avio_closep(&mux->pb);
    avformat_free_context(mux);
    avcodec_free_context(&videoCodec);
    avcodec_free_context(&audioCodec);
    sws_freeContext(sws);
    swr_free(&swr);
    if (fifo) av_audio_fifo_free(fifo);
    av_frame_free(&picture);
    av_frame_free(&full);
    av_frame_free(&sound);
    av_packet_free(&packet);
  }

  void AddFrame(const pc::Frame& frame) override {
    // An unchanged frame skips only the conversion. It is still encoded under its own timestamp,
    // which keeps the frame rate constant.
    if (!Unchanged(frame)) {
      last.width = frame.width;
      last.height = frame.height;
      last.rgb = frame.rgb;
      haveLast = true;
      // The encoder may still hold the picture it was given last.
      Check(av_frame_make_writable(picture), "out of memory");
      Convert(frame);
    }
    // Taken over even when only the pixels matched, so that the next repeat under this serial is
    // recognised without comparing pixels.
    last.serial = frame.serial;
    // One tick is one frame, as the time base is the inverse of the rate: at 70 frames a second,
    // frame 140 stands at 2 seconds.
    picture->pts = videoPts++;
    Encode(videoCodec, videoStream, picture);
  }

  void AddAudio(const int16_t* samples, size_t frames) override { QueueSound(samples, frames); }

  void Finish() override {
    if (finished) return;
    // Set before the work, so a second call does nothing even if the first one threw.
    finished = true;
    // No input makes the resampler release the samples it was holding back for its filter.
    QueueSound(nullptr, 0);
    // Less than one whole frame can be left now. An encoder that accepts a short last frame gets
    // just that; for another the full size is asked for and EncodeSound adds silence: 300 samples
    // left of 1024 are followed by 724 silent ones.
    if (int left = av_audio_fifo_size(fifo); left > 0) {
      EncodeSound(smallLastFrame ? left : audioFrameSize);
    }
    // A null frame tells an encoder that no more will come, and Encode then writes out what it
    // held back. Both must be empty before the trailer, after which no packet can be written.
    Encode(audioCodec, audioStream, nullptr);
    Encode(videoCodec, videoStream, nullptr);
    Check(av_write_trailer(mux), "cannot write");
    // Closing writes out the buffered bytes, so a full disk may show only here. The pointer is
    // null afterwards, and the destructor leaves it alone.
    int result = avio_closep(&mux->pb);
    Check(result, "cannot write");
  }

 private:
  // Used in messages only.
  fs::path target;
  fs::path path;  // where the file is written
  Settings settings;
  Format format = Format::Mkv;
  Codecs codecs{};
  int width = 0, height = 0;
  AVFormatContext* mux = nullptr;
  AVCodecContext* videoCodec = nullptr;
  AVCodecContext* audioCodec = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* sws = nullptr;  // RGB to the encoder's pixels; none when it takes RGB
  SwrContext* swr = nullptr;  // the machine's samples to the encoder's
  AVAudioFifo* fifo = nullptr;
  // One picture serves the whole film; an unchanged frame sends its old contents again.
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* full = nullptr;  // the colours at the machine's size, when the planes are enlarged
  // True at an even scale: convert first, enlarge afterwards.
  bool planar = false;
  // Samples per channel in one frame for the audio encoder.
  int audioFrameSize = 0;
  bool smallLastFrame = false;
  // FitFrame's output, kept between frames so that its memory is reused.
  std::vector<uint8_t> fitted;
  pc::Frame last;  // the last frame added, to tell an unchanged one
  bool haveLast = false;
  // The next timestamps, in frames and in samples at the encoder's rate, which may differ from the
  // rate of the samples given.
  int64_t videoPts = 0, audioPts = 0;
  bool finished = false;

  [[noreturn]] void Fail(const std::string& what) const {
    throw std::runtime_error(target.string() + ": " + what);
  }
  // FFmpeg reports errors as negative numbers; zero and positive results, such as counts, pass.
  void Check(int result, const std::string& what) const {
    if (result < 0) Fail(what + ": " + AvError(result));
  }

  // Looked up by name rather than by codec id, as an id may lead to another encoder, to which the
  // options set in OpenVideo would mean nothing.
  const AVCodec* FindEncoder(const char* name) const {
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) Fail(std::string("this FFmpeg has no ") + name + " encoder");
    return codec;
  }

  void OpenVideo() {
    const AVCodec* codec = FindEncoder(codecs.video);
    videoCodec = avcodec_alloc_context3(codec);
    if (!videoCodec) Fail("out of memory");
    AVCodecContext* c = videoCodec;
    c->width = width;
    c->height = height;
    c->pix_fmt = codecs.pixels;
    // The settings hold 64-bit terms, the codec int ones. av_reduce divides out the common factor,
    // 60000/1000 becoming 60/1, and takes the nearest fraction that fits if the terms are still
    // too large.
    av_reduce(&c->framerate.num, &c->framerate.den, settings.rateNum, settings.rateDen, INT32_MAX);
    c->time_base = av_inv_q(c->framerate);
    c->sample_aspect_ratio = {kAspectNum, kAspectDen};
    c->thread_count = Threads();
    // Such a container stores the codec's headers once, in its own header, so the encoder must
    // hand them over when it is opened. OpenAudio does the same.
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // These only label the stream. They must agree with the conversion set up at the end of this
    // method, or players show wrong colours.
    if (c->pix_fmt == AV_PIX_FMT_YUV420P) {
      c->colorspace = AVCOL_SPC_BT709;
      c->color_primaries = AVCOL_PRI_BT709;
      c->color_trc = AVCOL_TRC_BT709;
      c->color_range = AVCOL_RANGE_MPEG;
    }
    switch (format) {
      case Format::Mkv:
        // Lossless, and faster than FFV1 here: unchanged blocks cost H.264 a skip each.
        SetOption(c, "preset", "ultrafast");
        SetOption(c, "qp", "0");
        break;
      case Format::Mp4:
        SetOption(c, "preset", "ultrafast");
        SetOption(c, "crf", "18");
        break;
      case Format::Webm:
        // VP9 is slow: its real-time mode, at its fastest, with no frames held back.
        SetOption(c, "deadline", "realtime");
        SetOption(c, "cpu-used", "8");
        SetOption(c, "row-mt", "1");
        SetOption(c, "lag-in-frames", "0");
        SetOption(c, "crf", "30");
        // With libvpx a bit rate of zero leaves the quality to crf alone; any other value would
        // act as a limit on it.
        c->bit_rate = 0;
        break;
    }
    Check(avcodec_open2(c, codec, nullptr),
          std::string("cannot open the ") + codecs.video + " encoder");
    videoStream = avformat_new_stream(mux, nullptr);
    if (!videoStream) Fail("out of memory");
    // Only a proposal: writing the header may replace it, as Matroska does with milliseconds,
    // which is why Write rescales each timestamp.
    videoStream->time_base = c->time_base;
    // Matroska would keep the rate as a frame's duration in whole nanoseconds, rounded; without
    // it, players and ffprobe take the exact rate from H.264's own timing.
    if (format != Format::Mkv) videoStream->avg_frame_rate = c->framerate;
    videoStream->sample_aspect_ratio = c->sample_aspect_ratio;
    // Must follow avcodec_open2, which creates the codec headers copied here.
    Check(avcodec_parameters_from_context(videoStream->codecpar, c), "video stream");

    picture = Picture(c->pix_fmt, width, height);
    if (c->pix_fmt == AV_PIX_FMT_RGB24) return;
    // At an even scale every 2x2 block of chroma lies within one machine pixel: the colours are
    // converted at the machine's size and their planes enlarged, which is exact and a quarter
    // of the work. At an odd scale the enlarged picture is converted.
    planar = settings.scale % 2 == 0;
    int w = planar ? kStreamWidth : width, h = planar ? kStreamHeight : height;
    AVPixelFormat to = planar ? AV_PIX_FMT_YUV444P : c->pix_fmt;
    if (planar) full = Picture(to, w, h);
    // Input and output have the same size, so swscale changes only the pixel format; enlarging is
    // done by FitFrame or EnlargePlane.
    sws = sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, to, SWS_AREA, nullptr, nullptr, nullptr);
    if (!sws) Fail("cannot convert the pixels");
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Full-range RGB in (1), limited-range YUV out (0), as the stream is labelled. Brightness
    // stays at 0, and 1 << 16 is 1.0 in 16.16 fixed point for contrast and saturation.
    sws_setColorspaceDetails(sws, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }

  // The caller owns the frame returned. If its buffer cannot be had the frame is freed here, as no
  // member holds it yet.
  AVFrame* Picture(AVPixelFormat pixels, int w, int h) {
    AVFrame* f = av_frame_alloc();
    if (!f) Fail("out of memory");
    f->format = pixels;
    f->width = w;
    f->height = h;
    if (av_frame_get_buffer(f, 0) < 0) {
      av_frame_free(&f);
      Fail("out of memory");
    }
    return f;
  }

  void OpenAudio() {
    const AVCodec* codec = FindEncoder(codecs.audio);
    audioCodec = avcodec_alloc_context3(codec);
    if (!audioCodec) Fail("out of memory");
    AVCodecContext* c = audioCodec;
    c->sample_rate = settings.audioRate;
    if (codec->supported_samplerates) {
      // Opus knows only a few rates: the nearest one at or above.
      int best = 0;
      // The list ends with a zero and may be in any order. For 22050 Opus gets 24000, the smallest
      // of its rates that is not below. If every rate is lower, the asked one stays and
      // avcodec_open2 decides.
      for (const int* r = codec->supported_samplerates; *r; ++r) {
        if (*r >= settings.audioRate && (best == 0 || *r < best)) best = *r;
      }
      if (best) c->sample_rate = best;
    }
    c->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    // The encoder's first choice of format. The resampler, the queue and the frames all use it, so
    // nothing else depends on whether channels are interleaved.
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = {1, c->sample_rate};
    if (std::strcmp(codecs.audio, "aac") == 0) c->bit_rate = 192'000;
    if (std::strcmp(codecs.audio, "libopus") == 0) c->bit_rate = 128'000;
    if (mux->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(c, codec, nullptr),
          std::string("cannot open the ") + codecs.audio + " encoder");
    audioStream = avformat_new_stream(mux, nullptr);
    if (!audioStream) Fail("out of memory");
    audioStream->time_base = c->time_base;
    Check(avcodec_parameters_from_context(audioStream->codecpar, c), "audio stream");

    // An encoder that takes any size gets 4096 samples at a time; the others require exactly their
    // own frame size, except perhaps in the last frame.
    audioFrameSize = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c->frame_size <= 0
                         ? 4096
                         : c->frame_size;
    smallLastFrame = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The output side comes first, then the input: interleaved 16-bit stereo at the rate of the
    // settings.
    Check(swr_alloc_set_opts2(&swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                              AV_SAMPLE_FMT_S16, settings.audioRate, 0, nullptr),
          "cannot convert the sound");
    Check(swr_init(swr), "cannot convert the sound");
    // The size is only a start: av_audio_fifo_write enlarges the queue when more comes in.
    fifo = av_audio_fifo_alloc(c->sample_fmt, 2, audioFrameSize);
    sound = av_frame_alloc();
    if (!fifo || !sound) Fail("out of memory");
  }

  void Open() {
    codecs = CodecsOf(format);
    width = kStreamWidth * settings.scale;
    height = kStreamHeight * settings.scale;
    const std::string temp = path.string();
    // The muxer is named outright, so the extension of the temporary file plays no part.
    Check(avformat_alloc_output_context2(&mux, nullptr, codecs.muxer, temp.c_str()),
          "cannot make the container");
    packet = av_packet_alloc();
    if (!packet) Fail("out of memory");
    OpenVideo();
    OpenAudio();
    Check(avio_open(&mux->pb, temp.c_str(), AVIO_FLAG_WRITE), "cannot write");
    AVDictionary* options = nullptr;
    // The index first, so that a player can start before it has the whole file.
    if (std::strcmp(codecs.muxer, "mp4") == 0) av_dict_set(&options, "movflags", "+faststart", 0);
    // The call leaves the options it did not use in the dictionary, which is therefore freed
    // before Check can throw.
    int result = avformat_write_header(mux, &options);
    av_dict_free(&options);
    Check(result, "cannot write");
  }

  void Write(AVPacket* p, AVCodecContext* c, AVStream* s) {
    // A duration the encoder left unset becomes one frame. This is in the codec's ticks, so it
    // must come before the rescaling.
    if (p->duration == 0 && c == videoCodec) p->duration = 1;
    // From the codec's ticks to the stream's: at 70 frames a second and a stream in milliseconds,
    // frame 7 becomes 100.
    av_packet_rescale_ts(p, c->time_base, s->time_base);
    p->stream_index = s->index;
    // The muxer takes over the packet's data and leaves the packet blank, ready for the next
    // receive.
    Check(av_interleaved_write_frame(mux, p), "cannot write");
  }

  // Sends one frame, or null to drain, and writes every packet that is ready, which may be none or
  // several. As the output is emptied each time, the encoder can accept the next frame.
  void Encode(AVCodecContext* c, AVStream* s, AVFrame* f) {
    Check(avcodec_send_frame(c, f), "cannot encode");
    for (;;) {
      int result = avcodec_receive_packet(c, packet);
      // Neither is a failure: EAGAIN means that the encoder wants more input, EOF that it is
      // drained.
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
      Check(result, "cannot encode");
      Write(packet, c, s);
    }
  }

  // The size is compared first, as equal bytes can still be pictures of different shape, such as
  // an all-black 320x200 and 200x320.
  bool Unchanged(const pc::Frame& frame) const {
    if (!haveLast || frame.width != last.width || frame.height != last.height) return false;
    // A serial of 0 proves nothing, so the pixels decide. They also decide when the serials
    // differ, since a new serial may carry the same picture.
    if (frame.serial != 0 && frame.serial == last.serial) return true;
    return frame.rgb == last.rgb;
  }

  void Convert(const pc::Frame& frame) {
    if (!sws) {
      FitFrame(frame, settings.scale, fitted);
      // Row by row, because FFmpeg may pad its rows: linesize can be larger than width * 3.
      for (int y = 0; y < height; ++y) {
        std::memcpy(picture->data[0] + static_cast<ptrdiff_t>(y) * picture->linesize[0],
                    &fitted[static_cast<size_t>(y) * width * 3], static_cast<size_t>(width) * 3);
      }
      return;
    }
    FitFrame(frame, planar ? 1 : settings.scale, fitted);
    const uint8_t* rows[1] = {fitted.data()};
    const int stride[1] = {(planar ? kStreamWidth : width) * 3};
    if (!planar) {
      sws_scale(sws, rows, stride, 0, height, picture->data, picture->linesize);
      return;
    }
    sws_scale(sws, rows, stride, 0, kStreamHeight, full->data, full->linesize);
    for (int p = 0; p < 3; ++p) {
      // Luma grows by the full scale, chroma by half of it. At scale 2 luma becomes 1280x700,
      // while the 640x350 chroma planes are copied as they are, just the size 4:2:0 needs.
      EnlargePlane(full->data[p], full->linesize[p], p == 0 ? settings.scale : settings.scale / 2,
                   picture->data[p], picture->linesize[p]);
    }
  }

  // Each byte of a kStreamWidth x kStreamHeight plane as a k x k block.
  static void EnlargePlane(const uint8_t* in, int inStride, int k, uint8_t* out, int outStride) {
    const int w = kStreamWidth * k;
    for (int y = 0; y < kStreamHeight; ++y, in += inStride) {
      uint8_t* first = out;
      if (k == 1) {
        std::memcpy(first, in, kStreamWidth);
      } else {
        for (int x = 0; x < kStreamWidth; ++x)
          for (int j = 0; j < k; ++j) first[x * k + j] = in[x];
      }
      out += outStride;
      // The first row of a block is built once and copied k - 1 times; none at k = 1.
      for (int r = 1; r < k; ++r, out += outStride) std::memcpy(out, first, w);
    }
  }

  void EncodeSound(int samples) {
    // Drops the last buffer, which the encoder may still hold by its own reference, and clears the
    // fields, so all of them are set again below.
    av_frame_unref(sound);
    sound->nb_samples = samples;
    sound->format = audioCodec->sample_fmt;
    sound->sample_rate = audioCodec->sample_rate;
    Check(av_channel_layout_copy(&sound->ch_layout, &audioCodec->ch_layout), "out of memory");
    Check(av_frame_get_buffer(sound, 0), "out of memory");
    int got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(sound->data), samples);
    // Happens only for the padded last frame from Finish; QueueSound calls with a whole frame
    // waiting.
    if (got < samples) {
      av_samples_set_silence(sound->data, got, samples - got, 2, audioCodec->sample_fmt);
    }
    sound->pts = audioPts;
    audioPts += samples;
    Encode(audioCodec, audioStream, sound);
  }

  // Converts `frames` samples (none: what the converter still holds) into the queue and
  // encodes every whole frame of it.
  void QueueSound(const int16_t* samples, size_t frames) {
    // An upper bound that includes what the converter still holds from earlier calls.
    int room = swr_get_out_samples(swr, static_cast<int>(frames));
    if (room > 0) {
      uint8_t** out = nullptr;
      Check(av_samples_alloc_array_and_samples(&out, nullptr, 2, room, audioCodec->sample_fmt, 0),
            "out of memory");
      const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
      int got = swr_convert(swr, out, room, samples ? in : nullptr, static_cast<int>(frames));
      int written = got > 0 ? av_audio_fifo_write(fifo, reinterpret_cast<void**>(out), got) : 0;
      // The samples of all channels lie in one block at out[0], so that goes first and the pointer
      // array second. Both are freed before the checks below, which throw.
      av_freep(&out[0]);
      av_freep(&out);
      Check(got, "cannot convert the sound");
      if (written < got) Fail("out of memory");
    }
    while (av_audio_fifo_size(fifo) >= audioFrameSize) EncodeSound(audioFrameSize);
  }
};

}  // namespace
}  // namespace video

// The plain C name must equal kOpenEncoderSymbol, by which the module is searched. The caller owns
// the encoder returned.
extern "C" video::Encoder* lumo_video_open_encoder_1(const std::filesystem::path& target,
                                                     const std::filesystem::path& file,
                                                     video::Format format,
                                                     const video::Settings& settings) {
  auto encoder = std::make_unique<video::FfmpegEncoder>(target, file, format, settings);
  return encoder.release();
}
