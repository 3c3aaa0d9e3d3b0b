extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "platform/video/clipwriter.h"

namespace platform::video {
namespace {

// The container's bytes, growing as the muxer writes and seeks back to fill in its header.
struct MemorySink {
    std::vector<uint8_t>* out;
    size_t position = 0;

    static int Write(void* opaque, uint8_t* data, int size) {
        auto* self = static_cast<MemorySink*>(opaque);
        const size_t end = self->position + size_t(size);
        if (end > self->out->size())
            self->out->resize(end);
        std::memcpy(self->out->data() + self->position, data, size_t(size));
        self->position = end;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemorySink*>(opaque);
        if (whence & AVSEEK_SIZE)
            return int64_t(self->out->size());
        whence &= ~AVSEEK_FORCE;
        int64_t target = whence == SEEK_CUR   ? int64_t(self->position) + offset
                         : whence == SEEK_END ? int64_t(self->out->size()) + offset
                                              : offset;
        if (target < 0)
            return -1;
        self->position = size_t(target);
        return target;
    }
};

struct Writer {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* soundStream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;

    ~Writer() {
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
    }

    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }
};

} // namespace

bool WriteClip(const ClipParams& params, std::vector<uint8_t>& out, std::string& error) {
    av_log_set_level(AV_LOG_QUIET);
    out.clear();
    if (params.width == 0 || params.height == 0 || params.width % 2 || params.height % 2 ||
        params.framesPerSecond == 0) {
        error = "the picture size must be even and the frame rate above 0";
        return false;
    }
    Writer w;
    MemorySink sink{&out};
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", nullptr) < 0) {
        error = "no AVI muxer";
        return false;
    }
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    w.video = videoCodec ? avcodec_alloc_context3(videoCodec) : nullptr;
    if (!w.video) {
        error = "no MPEG-4 encoder";
        return false;
    }
    w.video->width = int(params.width);
    w.video->height = int(params.height);
    w.video->time_base = {1, int(params.framesPerSecond)};
    w.video->framerate = {int(params.framesPerSecond), 1};
    w.video->pix_fmt = AV_PIX_FMT_YUV420P;
    w.video->gop_size = params.keyFrameInterval;
    w.video->max_b_frames = 0;
    w.video->flags |= AV_CODEC_FLAG_QSCALE;
    w.video->global_quality = FF_QP2LAMBDA * 2;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    w.videoStream = avformat_new_stream(w.format, nullptr);
    if (!w.videoStream || avcodec_open2(w.video, videoCodec, nullptr) < 0 ||
        avcodec_parameters_from_context(w.videoStream->codecpar, w.video) < 0) {
        error = "the MPEG-4 encoder refuses the settings";
        return false;
    }
    w.videoStream->time_base = w.video->time_base;
    w.videoStream->avg_frame_rate = w.video->framerate;

    const bool withSound = !params.sound.empty() && params.soundChannels > 0 && params.soundRate > 0;
    if (withSound) {
        const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        w.sound = pcm ? avcodec_alloc_context3(pcm) : nullptr;
        if (!w.sound) {
            error = "no PCM encoder";
            return false;
        }
        w.sound->sample_fmt = AV_SAMPLE_FMT_S16;
        w.sound->sample_rate = int(params.soundRate);
        av_channel_layout_default(&w.sound->ch_layout, params.soundChannels);
        w.sound->time_base = {1, int(params.soundRate)};
        w.soundStream = avformat_new_stream(w.format, nullptr);
        if (!w.soundStream || avcodec_open2(w.sound, pcm, nullptr) < 0 ||
            avcodec_parameters_from_context(w.soundStream->codecpar, w.sound) < 0) {
            error = "the PCM encoder refuses the settings";
            return false;
        }
        w.soundStream->time_base = w.sound->time_base;
    }

    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(4096));
    w.io =
        ioBuffer ? avio_alloc_context(ioBuffer, 4096, 1, &sink, nullptr, MemorySink::Write, MemorySink::Seek) : nullptr;
    w.frame = av_frame_alloc();
    w.packet = av_packet_alloc();
    if (!w.io || !w.frame || !w.packet) {
        if (!w.io)
            av_free(ioBuffer);
        error = "out of memory";
        return false;
    }
    w.format->pb = w.io;
    w.format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(w.format, nullptr) < 0) {
        error = "the header cannot be written";
        return false;
    }

    std::vector<uint8_t> bgra(size_t(params.width) * params.height * 4);
    w.sws = sws_getContext(int(params.width), int(params.height), AV_PIX_FMT_BGRA, int(params.width),
                           int(params.height), AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    if (!w.sws) {
        error = "no colour converter";
        return false;
    }
    const size_t soundFrames = withSound ? params.sound.size() / params.soundChannels : 0;
    size_t soundDone = 0;
    constexpr size_t kSoundChunk = 1024;
    auto writeSound = [&](size_t until) {
        while (soundDone < until) {
            const size_t n = std::min(kSoundChunk, until - soundDone);
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = w.sound->sample_rate;
            w.frame->nb_samples = int(n);
            if (av_channel_layout_copy(&w.frame->ch_layout, &w.sound->ch_layout) < 0 ||
                av_frame_get_buffer(w.frame, 0) < 0)
                return false;
            std::memcpy(w.frame->data[0], params.sound.data() + soundDone * params.soundChannels,
                        n * params.soundChannels * sizeof(int16_t));
            w.frame->pts = int64_t(soundDone);
            soundDone += n;
            if (avcodec_send_frame(w.sound, w.frame) < 0 || !w.Drain(w.sound, w.soundStream))
                return false;
        }
        return true;
    };

    for (uint32_t i = 0; i < params.frameCount; ++i) {
        std::fill(bgra.begin(), bgra.end(), uint8_t{0});
        if (params.paint)
            params.paint(i, bgra.data(), params.width * 4);
        av_frame_unref(w.frame);
        w.frame->format = AV_PIX_FMT_YUV420P;
        w.frame->width = int(params.width);
        w.frame->height = int(params.height);
        if (av_frame_get_buffer(w.frame, 0) < 0) {
            error = "out of memory";
            return false;
        }
        const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {int(params.width * 4), 0, 0, 0};
        sws_scale(w.sws, src, srcStride, 0, int(params.height), w.frame->data, w.frame->linesize);
        w.frame->pts = i;
        if (avcodec_send_frame(w.video, w.frame) < 0 || !w.Drain(w.video, w.videoStream)) {
            error = "a frame cannot be encoded";
            return false;
        }
        if (withSound &&
            !writeSound(std::min(soundFrames, size_t((uint64_t(i) + 1) * params.soundRate / params.framesPerSecond)))) {
            error = "the sound cannot be encoded";
            return false;
        }
    }
    if (withSound && !writeSound(soundFrames)) {
        error = "the sound cannot be encoded";
        return false;
    }
    avcodec_send_frame(w.video, nullptr);
    if (!w.Drain(w.video, w.videoStream) ||
        (withSound && (avcodec_send_frame(w.sound, nullptr), !w.Drain(w.sound, w.soundStream))) ||
        av_write_trailer(w.format) < 0) {
        error = "the clip cannot be finished";
        return false;
    }
    avio_flush(w.io);
    return true;
}

} // namespace platform::video
