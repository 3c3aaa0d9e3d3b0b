// The FFmpeg back end of the video layer. The clip is read through the engine's byte source by a custom
// AVIOContext; nothing is handed to FFmpeg by name.
//
// Frames are counted as the decoder hands them out, from the start of the clip. Seeking in some containers lands
// on the first frame whatever was asked, so Goto never trusts the container: going back reopens the clip from
// its first byte, and every move forward decodes (and drops) the frames in between, so the frame shown is always
// the frame asked for.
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

#include "platform/video/videodecoder.h"

namespace platform::video {
namespace {

constexpr int kIoBufferBytes = 32768;
constexpr uint32_t kMaxDimension = 4096;
// Sound that nobody takes is kept for at most this many seconds.
constexpr uint32_t kMaxSoundSeconds = 10;
// The most samples (per channel) one sound frame may hold: more than all the sound that is kept at any rate up to
// 96 kHz.
constexpr int64_t kMaxSamplesPerFrame = int64_t(kMaxSoundSeconds) * 96000;

void QuietLibrary() {
    static std::once_flag once;
    // A damaged clip makes the decoders complain on every packet; the engine logs the outcome itself.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

class FFmpegDecoder final : public VideoDecoder {
public:
    FFmpegDecoder() { QuietLibrary(); }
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
        return true;
    }

    uint32_t Width() const override { return video_ ? static_cast<uint32_t>(video_->width) : 0; }
    uint32_t Height() const override { return video_ ? static_cast<uint32_t>(video_->height) : 0; }
    uint32_t FrameCount() const override { return frameCount_; }
    uint32_t FrameRate() const override { return rateNum_; }
    uint32_t FrameRateDivisor() const override { return rateDen_; }
    uint32_t CurrentFrame() const override { return current_; }

    bool DecodeFrame() override {
        if (!format_ || current_ == 0 || current_ > frameCount_)
            return false;
        if (decoded_ >= current_ && !Restart())
            return false;
        // Frames stepped over since the last decode are decoded and dropped, one bounded receive each; one of
        // them refused for its size is dropped all the same.
        while (decoded_ < current_) {
            const uint32_t before = decoded_;
            if (!ReceiveVideoFrame() && (decoded_ == before || decoded_ >= current_))
                return false;
        }
        haveFrame_ = true;
        return true;
    }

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
        if (avformat_open_input(&format_, nullptr, nullptr, nullptr) < 0) {
            error = "not a clip the decoder knows";
            CloseStreams();
            return false;
        }
        if (avformat_find_stream_info(format_, nullptr) < 0) {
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
        if (options_.sound)
            OpenSound();
        decoded_ = 0;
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
        context->max_pixels = int64_t(kMaxDimension) * kMaxDimension;
        context->max_samples = kMaxSamplesPerFrame;
        context->thread_count = 1;
        if (avcodec_open2(context, codec, nullptr) < 0) {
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

    void CloseStreams() {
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

    // The next frame out of the video decoder; false at the end or when the packets give none.
    bool ReceiveVideoFrame() {
        for (uint32_t packets = 0;;) {
            const int received = avcodec_receive_frame(video_, frame_);
            if (received == 0) {
                ++decoded_;
                // A picture of another shape within the bound is clipped when copied; one beyond the player's
                // size on either side (wide but short enough to pass the decoder's bound) is no frame it shows.
                if (frame_->width <= 0 || frame_->height <= 0 || uint32_t(frame_->width) > kMaxDimension ||
                    uint32_t(frame_->height) > kMaxDimension) {
                    av_frame_unref(frame_);
                    haveFrame_ = false;
                    return false;
                }
                return true;
            }
            if (received != AVERROR(EAGAIN) || demuxEnded_ || packets++ >= kMaxPacketsPerFrame)
                return false;
            if (av_read_frame(format_, packet_) < 0) {
                demuxEnded_ = true;
                avcodec_send_packet(video_, nullptr);
                continue;
            }
            // A damaged packet is dropped; the decoder goes on with the next.
            if (packet_->stream_index == videoIndex_)
                avcodec_send_packet(video_, packet_);
            else if (packet_->stream_index == soundIndex_)
                DecodeSound();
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
