// The FFmpeg back end of the video layer. The clip is read through the engine's byte source by a custom
// AVIOContext; nothing is handed to FFmpeg by name.
//
// Frames are counted as the decoder hands them out, from the start of the clip. Seeking in some containers lands
// on the first frame whatever was asked, so Goto never trusts the container: going back reopens the clip from
// its first byte, and every move forward decodes (and drops) the frames in between, so the frame shown is always
// the frame asked for.
//
// A clip may come from another machine inside a downloaded level, and a call is made within one game frame, so
// what one call may cost is bounded, not only what a whole clip may. Opening reads and analyses a bounded part of
// the clip for a bounded time, with single-threaded decoders; a clip opens no other file and holds a bounded number
// of streams, and the streams that do not play are skipped unread. Decoders set up their tables for the picture
// size a stream announces before they check it, so a packet announcing a picture beyond the player's size never
// reaches one, and one block of memory the library takes is bounded. One call decodes a bounded number of frames,
// for a bounded time, and ends at the first packet the decoder refuses.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/video/videodecoder.h"

namespace platform::video {
namespace {

constexpr int kIoBufferBytes = 32768;
constexpr uint32_t kMaxDimension = 4096;
// The largest block the library may allocate: the planes of the largest picture played (4096 x 4096) and the
// decoders' tables for it fit; the tables for a picture of 8192 x 8192, which a stream may announce, do not.
constexpr size_t kMaxBlockBytes = size_t(32) << 20;
// What opening a clip may read and analyse to learn its streams: a real clip's headers and first frames fit.
constexpr int64_t kProbeBytes = int64_t(1) << 20;
constexpr int64_t kAnalyseMicroseconds = 1000000;
constexpr int kProbePackets = 256;
constexpr int kMaxStreams = 16;
// Refused packets after which a frame that has not come out is given up.
constexpr uint32_t kMaxRefusedPacketsPerFrame = 8;
// Sound that nobody takes is kept for at most this many seconds.
constexpr uint32_t kMaxSoundSeconds = 10;
// The most samples (per channel) one sound frame may hold: more than all the sound that is kept at any rate up to
// 96 kHz.
constexpr int64_t kMaxSamplesPerFrame = int64_t(kMaxSoundSeconds) * 96000;

void PrepareLibrary() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A damaged clip makes the decoders complain on every packet; the engine logs the outcome itself.
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kMaxBlockBytes);
    });
}

// The time one call (or one analysis of a clip) has taken so far, on the engine's clock: what the player sees of it
// is the wall clock's time, whatever else the machine was doing meanwhile; a test's fake clock stands still.
class CallClock {
public:
    CallClock() : start_(NowMs()) {}
    bool Spent() const { return NowMs() - start_ >= VideoDecoder::kCallBudgetMs; }

private:
    uint64_t start_;
};

// What one call of DecodeFrame may still do. A packet that the video decoder refuses also ends the call: a damaged
// header can make a decoder set up its tables for a huge picture before it refuses the packet, and that is work
// enough for one frame of the game.
struct CallBound {
    CallClock clock;
    bool packetRefused = false;
    bool Spent() const { return packetRefused || clock.Spent(); }
};

// Stops the analysis of a clip that opens once it has had its time; what it learned so far stands.
int AnalysisSpent(void* clock) {
    return static_cast<const CallClock*>(clock)->Spent() ? 1 : 0;
}

// A clip is one file: it may not make the library open another (a playlist or a concatenation script naming files
// beside it, or itself again).
int RefuseOtherFiles(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// The options of every decoder the clip gets, also of those that only analyse it while it opens: one thread, and
// no sound frame beyond what the player keeps. The decoders that play it also refuse any picture beyond the size
// the player takes; those of the analysis do not, as the codec's parser tells its size through them: refused
// there, the size would stay unknown, and the analysis would decode the picture to learn it.
void SetDecoderOptions(AVDictionary** options, bool playing) {
    av_dict_set_int(options, "threads", 1, 0);
    if (playing)
        av_dict_set_int(options, "max_pixels", int64_t(kMaxDimension) * kMaxDimension, 0);
    av_dict_set_int(options, "max_samples", kMaxSamplesPerFrame, 0);
}

class FFmpegDecoder final : public VideoDecoder {
public:
    FFmpegDecoder() { PrepareLibrary(); }
    ~FFmpegDecoder() override {
        CloseStreams();
        av_frame_free(&frame_);
        av_frame_free(&soundFrame_);
        av_packet_free(&packet_);
        sws_freeContext(sws_);
    }

    bool Open(std::unique_ptr<ByteSource> source, const OpenOptions& options, std::string& error) override {
        CloseStreams();
        source_ = std::move(source);
        options_ = options;
        if (!source_) {
            error = "no source";
            return false;
        }
        frame_ = frame_ ? frame_ : av_frame_alloc();
        soundFrame_ = soundFrame_ ? soundFrame_ : av_frame_alloc();
        packet_ = packet_ ? packet_ : av_packet_alloc();
        if (!frame_ || !soundFrame_ || !packet_) {
            error = "out of memory";
            return false;
        }
        if (!OpenStreams(error))
            return false;
        const AVStream* stream = format_->streams[videoIndex_];
        AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                           : stream->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {30, 1};
        rateNum_ = static_cast<uint32_t>(rate.num);
        rateDen_ = static_cast<uint32_t>(rate.den);
        frameCount_ = stream->nb_frames > 0 ? static_cast<uint32_t>(std::min<int64_t>(stream->nb_frames, INT32_MAX))
                                            : CountVideoPackets();
        if (frameCount_ == 0) {
            error = "the clip holds no frames";
            CloseStreams();
            return false;
        }
        if (stream->nb_frames <= 0 && !Restart()) {
            error = "the clip cannot be read again";
            return false;
        }
        current_ = 1;
        pending_ = false;
        return true;
    }

    uint32_t Width() const override { return video_ ? static_cast<uint32_t>(video_->width) : 0; }
    uint32_t Height() const override { return video_ ? static_cast<uint32_t>(video_->height) : 0; }
    uint32_t FrameCount() const override { return frameCount_; }
    uint32_t FrameRate() const override { return rateNum_; }
    uint32_t FrameRateDivisor() const override { return rateDen_; }
    uint32_t CurrentFrame() const override { return current_; }

    bool DecodeFrame() override {
        pending_ = false;
        if (!format_ || current_ == 0 || current_ > frameCount_)
            return false;
        if (decoded_ >= current_ && !Restart())
            return false;
        // Frames stepped over since the last decode are decoded and dropped, one bounded receive each; one of
        // them refused for its size is dropped all the same. A call that reaches its bound first leaves the rest
        // to the next.
        CallBound call;
        for (uint32_t frames = 0; decoded_ < current_; ++frames) {
            if (frames == kMaxFramesPerCall) {
                pending_ = true;
                return false;
            }
            switch (ReceiveVideoFrame(call)) {
            case Received::Frame:
                break;
            case Received::Refused:
                if (decoded_ >= current_)
                    return false;
                break;
            case Received::Failed:
                return false;
            case Received::Later:
                pending_ = true;
                return false;
            }
        }
        haveFrame_ = true;
        return true;
    }

    bool Pending() const override { return pending_; }

    bool CopyToBuffer(uint8_t* pixels, uint32_t pitch, uint32_t width, uint32_t height) override {
        if (!haveFrame_ || pixels == nullptr)
            return false;
        const int w = frame_->width;
        const int h = frame_->height;
        sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h, AV_PIX_FMT_BGRA,
                                    SWS_POINT, nullptr, nullptr, nullptr);
        if (sws_ == nullptr)
            return false;
        // The scaler stores whole vector registers: each row starts on a 64-byte boundary and the buffer has 64
        // bytes to spare at both ends, so its widest stores stay inside it.
        const size_t stride = (size_t(w) * 4 + 63) & ~size_t(63);
        bgra_.resize(stride * size_t(h) + 192);
        uint8_t* rows0 = bgra_.data() + (64 - reinterpret_cast<uintptr_t>(bgra_.data()) % 64);
        uint8_t* dst[4] = {rows0, nullptr, nullptr, nullptr};
        int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, h, dst, dstStride);
        const uint32_t rows = std::min<uint32_t>(height, static_cast<uint32_t>(h));
        const size_t rowBytes = size_t(std::min<uint32_t>(width, static_cast<uint32_t>(w))) * 4;
        if (rowBytes > pitch)
            return false;
        for (uint32_t y = 0; y < rows; ++y)
            std::memcpy(pixels + size_t(y) * pitch, rows0 + size_t(y) * stride, rowBytes);
        return true;
    }

    void NextFrame() override {
        if (current_ <= frameCount_)
            ++current_;
    }

    bool Goto(uint32_t frame) override {
        pending_ = false;
        if (!format_ || frame == 0 || frame > frameCount_)
            return false;
        if (frame <= decoded_ && !Restart())
            return false;
        current_ = frame;
        sound_.clear();
        soundFrom_ = double(frame - 1) * rateDen_ / rateNum_;
        return true;
    }

    void TakeSound(std::vector<int16_t>& out) override {
        out.swap(sound_);
        sound_.clear();
    }
    uint32_t SoundRate() const override { return soundCodec_ ? static_cast<uint32_t>(soundCodec_->sample_rate) : 0; }
    uint16_t SoundChannels() const override { return soundChannels_; }

private:
    static int ReadPacket(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<FFmpegDecoder*>(opaque);
        const int64_t n = self->source_->Read(buffer, static_cast<uint32_t>(std::max(size, 0)));
        if (n < 0)
            return AVERROR(EIO);
        return n == 0 ? AVERROR_EOF : static_cast<int>(n);
    }

    static int64_t SeekSource(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<FFmpegDecoder*>(opaque);
        const int64_t size = static_cast<int64_t>(self->source_->Size());
        if (whence & AVSEEK_SIZE)
            return size;
        whence &= ~AVSEEK_FORCE;
        int64_t target = offset;
        if (whence == SEEK_CUR)
            return -1; // FFmpeg tracks the position itself and only ever asks for SEEK_SET or SEEK_END
        if (whence == SEEK_END)
            target = size + offset;
        if (target < 0 || !self->source_->Seek(static_cast<uint64_t>(target)))
            return -1;
        return target;
    }

    bool OpenStreams(std::string& error) {
        if (!source_->Seek(0)) {
            error = "the clip cannot be read";
            return false;
        }
        auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
        io_ = buffer ? avio_alloc_context(buffer, kIoBufferBytes, 0, this, ReadPacket, nullptr, SeekSource) : nullptr;
        format_ = io_ ? avformat_alloc_context() : nullptr;
        if (!format_) {
            if (!io_)
                av_free(buffer);
            error = "out of memory";
            CloseStreams();
            return false;
        }
        format_->pb = io_;
        format_->flags |= AVFMT_FLAG_CUSTOM_IO;
        format_->io_open = RefuseOtherFiles;
        format_->probesize = kProbeBytes;
        format_->max_analyze_duration = kAnalyseMicroseconds;
        format_->max_probe_packets = kProbePackets;
        format_->max_streams = kMaxStreams;
        format_->skip_estimate_duration_from_pts = 1;
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            error = "not a clip the decoder knows";
            CloseStreams();
            return false;
        }
        // The analysis decodes a stream to learn what neither its container nor its codec's parser says. Of a
        // picture that is only its pixel format, which the player has no use for (each decoded frame brings its
        // own): taken as known, a video stream is not decoded before the header gate below can see its packets,
        // and a picture size beyond the player's, told by the container or the parser, refuses the clip.
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            AVCodecParameters* parameters = format_->streams[i]->codecpar;
            if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->format < 0)
                parameters->format = AV_PIX_FMT_YUV420P;
        }
        std::vector<AVDictionary*> analysers(format_->nb_streams, nullptr);
        for (AVDictionary*& options : analysers)
            SetDecoderOptions(&options, false);
        const CallClock analysis;
        format_->interrupt_callback = {AnalysisSpent, const_cast<CallClock*>(&analysis)};
        const int analysed = avformat_find_stream_info(format_, analysers.empty() ? nullptr : analysers.data());
        format_->interrupt_callback = {nullptr, nullptr};
        for (AVDictionary*& options : analysers)
            av_dict_free(&options);
        if (analysed < 0 && analysed != AVERROR_EXIT) {
            error = "the clip's streams cannot be read";
            CloseStreams();
            return false;
        }
        videoIndex_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (videoIndex_ < 0 || !OpenCodec(videoIndex_, video_)) {
            error = "the clip has no video the decoder can decode";
            CloseStreams();
            return false;
        }
        if (video_->width <= 0 || video_->height <= 0 || uint32_t(video_->width) > kMaxDimension ||
            uint32_t(video_->height) > kMaxDimension) {
            error = "the clip's picture size is out of range";
            CloseStreams();
            return false;
        }
        OpenHeaderReader();
        if (options_.sound)
            OpenSound();
        // The demuxer skips what does not play instead of handing it over packet by packet.
        for (unsigned i = 0; i < format_->nb_streams; ++i)
            if (static_cast<int>(i) != videoIndex_ && static_cast<int>(i) != soundIndex_)
                format_->streams[i]->discard = AVDISCARD_ALL;
        decoded_ = 0;
        packetsForFrame_ = refusedForFrame_ = 0;
        demuxEnded_ = false;
        haveFrame_ = false;
        return true;
    }

    bool OpenCodec(int index, AVCodecContext*& context) {
        const AVCodecParameters* parameters = format_->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        if (codec == nullptr)
            return false;
        context = avcodec_alloc_context3(codec);
        if (context == nullptr || avcodec_parameters_to_context(context, parameters) < 0) {
            avcodec_free_context(&context);
            return false;
        }
        // The container's picture size is checked when the clip opens, but the stream may announce another in any
        // later frame: the decoder itself refuses pictures beyond the size the player takes, before it allocates
        // them. Unbounded, a clip of a few kilobytes had it decode pictures of 8190 x 8190 frame after frame and
        // hold hundreds of megabytes of them, which every restart then had to free. One thread: no decoder
        // threads to start and to join when the decoder goes.
        AVDictionary* options = nullptr;
        SetDecoderOptions(&options, true);
        const int opened = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        if (opened < 0) {
            avcodec_free_context(&context);
            return false;
        }
        return true;
    }

    void OpenSound() {
        uint32_t seen = 0;
        int chosen = -1;
        for (unsigned i = 0; i < format_->nb_streams; ++i) {
            if (format_->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                continue;
            if (chosen < 0 || seen == options_.soundTrack)
                chosen = static_cast<int>(i);
            ++seen;
        }
        if (chosen < 0 || !OpenCodec(chosen, soundCodec_))
            return;
        const int channels = soundCodec_->ch_layout.nb_channels;
        if (channels <= 0 || channels > 8 || soundCodec_->sample_rate <= 0) {
            avcodec_free_context(&soundCodec_);
            return;
        }
        soundChannels_ = static_cast<uint16_t>(std::min(channels, 2));
        AVChannelLayout out;
        av_channel_layout_default(&out, soundChannels_);
        if (swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, soundCodec_->sample_rate, &soundCodec_->ch_layout,
                                soundCodec_->sample_fmt, soundCodec_->sample_rate, 0, nullptr) < 0 ||
            swr_init(swr_) < 0) {
            swr_free(&swr_);
            avcodec_free_context(&soundCodec_);
            soundChannels_ = 0;
            return;
        }
        soundIndex_ = chosen;
    }

    // The codec's parser, where it has one, reads the picture size that each packet announces (in its own headers
    // or in the stream's extra data, which it reads first), so that a packet announcing a picture beyond the
    // player's size never reaches the decoder: decoders set up their tables for the size they are told before they
    // check it, and for 8190 x 8190 that costs a large part of a second, again for every such packet.
    void OpenHeaderReader() {
        headers_ = av_parser_init(video_->codec_id);
        headerSizes_ = headers_ ? avcodec_alloc_context3(nullptr) : nullptr;
        if (headerSizes_ == nullptr ||
            avcodec_parameters_to_context(headerSizes_, format_->streams[videoIndex_]->codecpar) < 0) {
            CloseHeaderReader();
            return;
        }
        headers_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }

    void CloseHeaderReader() {
        if (headers_)
            av_parser_close(headers_);
        headers_ = nullptr;
        avcodec_free_context(&headerSizes_);
    }

    // Whether the packet announces a picture larger than the player takes.
    bool AnnouncesOversizedPicture(const AVPacket& packet) {
        if (headers_ == nullptr)
            return false;
        headerSizes_->width = headerSizes_->height = headerSizes_->coded_width = headerSizes_->coded_height = 0;
        uint8_t* out = nullptr;
        int outSize = 0;
        av_parser_parse2(headers_, headerSizes_, &out, &outSize, packet.data, packet.size, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        const int width =
            std::max({headerSizes_->width, headerSizes_->coded_width, headers_->width, headers_->coded_width});
        const int height =
            std::max({headerSizes_->height, headerSizes_->coded_height, headers_->height, headers_->coded_height});
        return uint32_t(width) > kMaxDimension || uint32_t(height) > kMaxDimension;
    }

    void CloseStreams() {
        CloseHeaderReader();
        avcodec_free_context(&video_);
        avcodec_free_context(&soundCodec_);
        swr_free(&swr_);
        if (format_)
            avformat_close_input(&format_);
        if (io_) {
            av_freep(&io_->buffer);
            avio_context_free(&io_);
        }
        videoIndex_ = soundIndex_ = -1;
        soundChannels_ = 0;
        haveFrame_ = false;
    }

    // Back to the first byte of the clip, with fresh decoders.
    bool Restart() {
        CloseStreams();
        std::string ignored;
        return OpenStreams(ignored);
    }

    uint32_t CountVideoPackets() {
        uint32_t count = 0;
        while (av_read_frame(format_, packet_) >= 0) {
            if (packet_->stream_index == videoIndex_)
                ++count;
            av_packet_unref(packet_);
        }
        return count;
    }

    // How a frame came out of the video decoder: it did; it did but is larger than the player takes; none will
    // (the end, or the packets give none); or none yet when the call has had its time.
    enum class Received { Frame, Refused, Failed, Later };

    Received ReceiveVideoFrame(CallBound& call) {
        for (;;) {
            const int received = avcodec_receive_frame(video_, frame_);
            if (received == 0) {
                ++decoded_;
                packetsForFrame_ = refusedForFrame_ = 0;
                // A picture of another shape within the bound is clipped when copied; one beyond the player's
                // size on either side (wide but short enough to pass the decoder's bound) is no frame it shows.
                if (frame_->width <= 0 || frame_->height <= 0 || uint32_t(frame_->width) > kMaxDimension ||
                    uint32_t(frame_->height) > kMaxDimension) {
                    av_frame_unref(frame_);
                    haveFrame_ = false;
                    return Received::Refused;
                }
                return Received::Frame;
            }
            if (received != AVERROR(EAGAIN) || demuxEnded_ || packetsForFrame_ >= kMaxPacketsPerFrame) {
                packetsForFrame_ = refusedForFrame_ = 0;
                return Received::Failed;
            }
            if (call.Spent())
                return Received::Later;
            ++packetsForFrame_;
            if (av_read_frame(format_, packet_) < 0) {
                demuxEnded_ = true;
                avcodec_send_packet(video_, nullptr);
                continue;
            }
            // A damaged packet is dropped; the decoder goes on with the next, in the next call. One that announces
            // a picture beyond the player's size is a frame refused for its size, without decoding it.
            if (packet_->stream_index == videoIndex_ && AnnouncesOversizedPicture(*packet_)) {
                av_packet_unref(packet_);
                ++decoded_;
                packetsForFrame_ = refusedForFrame_ = 0;
                haveFrame_ = false;
                return Received::Refused;
            }
            if (packet_->stream_index == videoIndex_) {
                const int sent = avcodec_send_packet(video_, packet_);
                if (sent < 0 && sent != AVERROR(EAGAIN)) {
                    call.packetRefused = true;
                    // A decoder that refuses packet after packet may set itself up anew for each: the frame is
                    // given up after a few.
                    if (++refusedForFrame_ >= kMaxRefusedPacketsPerFrame) {
                        av_packet_unref(packet_);
                        packetsForFrame_ = refusedForFrame_ = 0;
                        return Received::Failed;
                    }
                }
            } else if (packet_->stream_index == soundIndex_) {
                DecodeSound();
            }
            av_packet_unref(packet_);
        }
    }

    void DecodeSound() {
        if (avcodec_send_packet(soundCodec_, packet_) < 0)
            return;
        const AVStream* stream = format_->streams[soundIndex_];
        while (avcodec_receive_frame(soundCodec_, soundFrame_) == 0) {
            const int rate = soundCodec_->sample_rate;
            const int capacity = swr_get_out_samples(swr_, soundFrame_->nb_samples);
            if (capacity <= 0) {
                av_frame_unref(soundFrame_);
                continue;
            }
            converted_.resize(size_t(capacity) * soundChannels_);
            auto* out = reinterpret_cast<uint8_t*>(converted_.data());
            const int n = swr_convert(swr_, &out, capacity, const_cast<const uint8_t**>(soundFrame_->extended_data),
                                      soundFrame_->nb_samples);
            int skip = 0;
            if (soundFrame_->best_effort_timestamp != AV_NOPTS_VALUE) {
                const double start = double(soundFrame_->best_effort_timestamp) * av_q2d(stream->time_base);
                if (start < soundFrom_)
                    skip = static_cast<int>((soundFrom_ - start) * rate);
            }
            const size_t limit = size_t(kMaxSoundSeconds) * size_t(rate) * soundChannels_;
            if (n > skip && sound_.size() < limit)
                sound_.insert(sound_.end(), converted_.begin() + ptrdiff_t(skip) * soundChannels_,
                              converted_.begin() + ptrdiff_t(n) * soundChannels_);
            av_frame_unref(soundFrame_);
        }
    }

    std::unique_ptr<ByteSource> source_;
    OpenOptions options_;
    AVIOContext* io_ = nullptr;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* soundCodec_ = nullptr;
    AVCodecParserContext* headers_ = nullptr;
    AVCodecContext* headerSizes_ = nullptr;
    SwsContext* sws_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVFrame* soundFrame_ = nullptr;
    AVPacket* packet_ = nullptr;
    int videoIndex_ = -1;
    int soundIndex_ = -1;
    uint16_t soundChannels_ = 0;
    uint32_t frameCount_ = 0;
    uint32_t rateNum_ = 30;
    uint32_t rateDen_ = 1;
    uint32_t current_ = 1;
    uint32_t decoded_ = 0;
    // Packets read for the frame that has not come out yet, and those of them the decoder refused, over as many
    // calls as it takes.
    uint32_t packetsForFrame_ = 0;
    uint32_t refusedForFrame_ = 0;
    bool pending_ = false;
    bool demuxEnded_ = false;
    bool haveFrame_ = false;
    double soundFrom_ = 0;
    std::vector<uint8_t> bgra_;
    std::vector<int16_t> converted_;
    std::vector<int16_t> sound_;
};

} // namespace

std::unique_ptr<VideoDecoder> CreateFFmpegDecoder() {
    return std::make_unique<FFmpegDecoder>();
}

} // namespace platform::video
