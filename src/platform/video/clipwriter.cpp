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
        // Bytes inside the present size are overwritten and the vector grows only past its end.
        // With 100 bytes held and position 20, writing 8 ends at 28 and resizes nothing.
        const size_t end = self->position + size_t(size);
        if (end > self->out->size())
            self->out->resize(end);
        std::memcpy(self->out->data() + self->position, data, size_t(size));
        self->position = end;
        return size;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemorySink*>(opaque);
        // AVSEEK_SIZE is a question about the total size and must not move the position.
        // AVSEEK_FORCE is only a hint, removed below so that whence compares equal to the plain
        // seek modes.
        if (whence & AVSEEK_SIZE)
            return int64_t(self->out->size());
        whence &= ~AVSEEK_FORCE;
        int64_t target = whence == SEEK_CUR   ? int64_t(self->position) + offset
                         : whence == SEEK_END ? int64_t(self->out->size()) + offset
                                              : offset;
        if (target < 0)
            return -1;
        // A target past the end is accepted; the next Write then grows the vector and the gap
        // reads as zeros.
        self->position = size_t(target);
        return target;
    }
};

// Owns the FFmpeg objects of one clip. The order is fixed: format is allocated first, then
// OpenVideo and, if wanted, OpenSound add their streams, OpenOutput writes the header that
// describes them, then WriteFrames and Finish follow. Both encoders share the one frame and the
// one packet, so each use must be over before the next begins.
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

    // Works from any half-built state, as these free functions accept null. The streams are not
    // freed here because they belong to format.
    ~Writer() {
        avcodec_free_context(&video);
        avcodec_free_context(&sound);
        av_frame_free(&frame);
        av_packet_free(&packet);
        sws_freeContext(sws);
        if (io) {
            // The buffer is taken from io and not from the pointer first passed in, since the
            // library may have replaced it; avio_context_free does not free it.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        avformat_free_context(format);
    }

    bool Drain(AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int r = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants another frame first, and EOF that it has been flushed
            // to its end. Both mean there is nothing left to fetch for now.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // The muxer may choose its own stream time base when the header is written, so times
            // are converted for each packet. Time 3 in units of 1/15 second becomes 6 in units of
            // 1/30.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format, packet) < 0)
                return false;
        }
    }

    // The MPEG-4 encoder for pictures of width x height; the first one also makes the container's stream.
    bool OpenVideo(const ClipParams& params, uint32_t width, uint32_t height, std::string& error);
    bool OpenSound(const ClipParams& params, std::string& error);
    // Points the muxer at the sink and writes the container's header.
    bool OpenOutput(MemorySink& sink, std::string& error);
    bool WriteFrames(const ClipParams& params, bool withSound, std::string& error);
    bool Finish(bool withSound, std::string& error);

private:
    // Pictures from now on are width x height: the colour converter and the picture buffer follow.
    bool SetPictureSize(uint32_t width, uint32_t height, std::vector<uint8_t>& bgra, std::string& error);
    // Drains the encoder, then a new one for the later size.
    bool Resize(const ClipParams& params, std::vector<uint8_t>& bgra, std::string& error);
    bool EncodePicture(const ClipParams& params, uint32_t index, std::vector<uint8_t>& bgra, std::string& error);

    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // Encodes the sound up to the sample frame `until`, in chunks, from `soundDone` on.
    bool EncodeSound(const ClipParams& params, size_t& soundDone, size_t until);
};

bool Writer::OpenVideo(const ClipParams& params, uint32_t width, uint32_t height, std::string& error) {
    const AVCodec* videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    video = videoCodec ? avcodec_alloc_context3(videoCodec) : nullptr;
    if (!video) {
        error = "no MPEG-4 encoder";
        return false;
    }
    video->width = int(width);
    video->height = int(height);
    // One tick is one picture, which lets EncodePicture use the picture's index as its time.
    video->time_base = {1, int(params.framesPerSecond)};
    video->framerate = {int(params.framesPerSecond), 1};
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->gop_size = params.keyFrameInterval;
    video->max_b_frames = 0;
    // Asks for a constant quantiser instead of a bit rate; the quality is given in lambda units,
    // hence the factor on the quantiser 2.
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 2;
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Resize comes through here again with the stream already made. The stream's parameters are
    // then left alone, so the container goes on stating the first size.
    const bool first = videoStream == nullptr;
    if (first)
        videoStream = avformat_new_stream(format, nullptr);
    if (!videoStream || avcodec_open2(video, videoCodec, nullptr) < 0 ||
        (first && avcodec_parameters_from_context(videoStream->codecpar, video) < 0)) {
        error = "the MPEG-4 encoder refuses the settings";
        return false;
    }
    if (first) {
        videoStream->time_base = video->time_base;
        videoStream->avg_frame_rate = video->framerate;
    }
    return true;
}

bool Writer::OpenSound(const ClipParams& params, std::string& error) {
    const AVCodec* pcm = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    sound = pcm ? avcodec_alloc_context3(pcm) : nullptr;
    if (!sound) {
        error = "no PCM encoder";
        return false;
    }
    sound->sample_fmt = AV_SAMPLE_FMT_S16;
    sound->sample_rate = int(params.soundRate);
    av_channel_layout_default(&sound->ch_layout, params.soundChannels);
    // One tick is one sample frame, so the count of sample frames already encoded serves as the
    // time of the next chunk.
    sound->time_base = {1, int(params.soundRate)};
    soundStream = avformat_new_stream(format, nullptr);
    if (!soundStream || avcodec_open2(sound, pcm, nullptr) < 0 ||
        avcodec_parameters_from_context(soundStream->codecpar, sound) < 0) {
        error = "the PCM encoder refuses the settings";
        return false;
    }
    soundStream->time_base = sound->time_base;
    return true;
}

bool Writer::OpenOutput(MemorySink& sink, std::string& error) {
    auto* ioBuffer = static_cast<uint8_t*>(av_malloc(4096));
    io =
        ioBuffer ? avio_alloc_context(ioBuffer, 4096, 1, &sink, nullptr, MemorySink::Write, MemorySink::Seek) : nullptr;
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!io || !frame || !packet) {
        // Only a successful avio_alloc_context takes over the buffer. If it failed, the destructor
        // has no io through which to free it.
        if (!io)
            av_free(ioBuffer);
        error = "out of memory";
        return false;
    }
    format->pb = io;
    // Tells the library that pb is supplied by the caller, so that it does not try to close it.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(format, nullptr) < 0) {
        error = "the header cannot be written";
        return false;
    }
    return true;
}

bool Writer::SetPictureSize(uint32_t width, uint32_t height, std::vector<uint8_t>& bgra, std::string& error) {
    width_ = width;
    height_ = height;
    // Four bytes for each pixel: 64 x 48 takes 12288 bytes.
    bgra.assign(size_t(width) * height * 4, 0);
    sws_freeContext(sws);
    // Both sides have the same size, so only the pixel format changes. The converter is tied to
    // that size and must be replaced together with the buffer.
    sws = sws_getContext(int(width), int(height), AV_PIX_FMT_BGRA, int(width), int(height), AV_PIX_FMT_YUV420P,
                         SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws) {
        error = "no colour converter";
        return false;
    }
    return true;
}

bool Writer::Resize(const ClipParams& params, std::vector<uint8_t>& bgra, std::string& error) {
    // A null frame starts the flush. The old encoder's packets must reach the muxer before the
    // context is freed, or the last pictures of the first size could be lost; a flushed encoder
    // takes no more frames, hence the new one.
    avcodec_send_frame(video, nullptr);
    if (!Drain(video, videoStream)) {
        error = "a frame cannot be encoded";
        return false;
    }
    avcodec_free_context(&video);
    return OpenVideo(params, params.laterWidth, params.laterHeight, error) &&
           SetPictureSize(params.laterWidth, params.laterHeight, bgra, error);
}

// Each picture is followed by the sound that plays until the next one.
bool Writer::WriteFrames(const ClipParams& params, bool withSound, std::string& error) {
    std::vector<uint8_t> bgra;
    if (!SetPictureSize(params.width, params.height, bgra, error))
        return false;
    // Counts sample frames, not single values: 2000 values in 2 channels give 1000. An incomplete
    // last frame is dropped by the division.
    const size_t soundFrames = withSound ? params.sound.size() / params.soundChannels : 0;
    size_t soundDone = 0;
    for (uint32_t i = 0; i < params.frameCount; ++i) {
        // The test for i above 0 is what makes resizeFrom 0 mean never; otherwise picture 0 would
        // match it.
        if (i == params.resizeFrom && i > 0 && !Resize(params, bgra, error))
            return false;
        if (!EncodePicture(params, i, bgra, error))
            return false;
        // The limit is worked out from the start each time, so rounding does not add up. At 22050
        // Hz and 24 pictures a second the limits are 918, 1837, 2756 and then exactly 3675. The
        // 64-bit product keeps long clips from overflowing, and the minimum stops at the end of a
        // shorter sound.
        if (withSound && !EncodeSound(params, soundDone,
                                      std::min(soundFrames, size_t((uint64_t(i) + 1) * params.soundRate /
                                                                   params.framesPerSecond)))) {
            error = "the sound cannot be encoded";
            return false;
        }
    }
    // Sound that lasts longer than the pictures is written out here. 30 pictures at 15 a second
    // cover 44100 sample frames at 22050 Hz, and the rest follows now.
    if (withSound && !EncodeSound(params, soundDone, soundFrames)) {
        error = "the sound cannot be encoded";
        return false;
    }
    return true;
}

bool Writer::EncodePicture(const ClipParams& params, uint32_t index, std::vector<uint8_t>& bgra, std::string& error) {
    // Wipes the previous picture, since paint may fill only part of the buffer. After a resize the
    // area beyond the first size therefore stays black, as does the whole picture when there is no
    // paint function.
    std::fill(bgra.begin(), bgra.end(), uint8_t{0});
    if (params.paint)
        params.paint(index, bgra.data(), width_ * 4);
    // The encoder may still hold a reference to the last picture's data, so a new buffer is
    // allocated each time instead of writing over the old one. The unref also resets the fields,
    // which is why they are all set again.
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = int(width_);
    frame->height = int(height_);
    if (av_frame_get_buffer(frame, 0) < 0) {
        error = "out of memory";
        return false;
    }
    const uint8_t* src[4] = {bgra.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {int(width_ * 4), 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, int(height_), frame->data, frame->linesize);
    frame->pts = index;
    if (avcodec_send_frame(video, frame) < 0 || !Drain(video, videoStream)) {
        error = "a frame cannot be encoded";
        return false;
    }
    return true;
}

bool Writer::EncodeSound(const ClipParams& params, size_t& soundDone, size_t until) {
    constexpr size_t kSoundChunk = 1024;
    while (soundDone < until) {
        // A span is cut into pieces of at most 1024 sample frames: 1470 become 1024 and 446. With
        // soundDone already at the limit nothing is sent.
        const size_t n = std::min(kSoundChunk, until - soundDone);
        av_frame_unref(frame);
        frame->format = AV_SAMPLE_FMT_S16;
        frame->sample_rate = sound->sample_rate;
        frame->nb_samples = int(n);
        if (av_channel_layout_copy(&frame->ch_layout, &sound->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            return false;
        // soundDone and n count sample frames, so both are multiplied by the channels to reach the
        // interleaved values.
        std::memcpy(frame->data[0], params.sound.data() + soundDone * params.soundChannels,
                    n * params.soundChannels * sizeof(int16_t));
        frame->pts = int64_t(soundDone);
        soundDone += n;
        if (avcodec_send_frame(sound, frame) < 0 || !Drain(sound, soundStream))
            return false;
    }
    return true;
}

// Flushes both encoders and closes the container.
bool Writer::Finish(bool withSound, std::string& error) {
    avcodec_send_frame(video, nullptr);
    // The comma expression flushes the sound encoder only when there is one; without sound the
    // pointer is null. The trailer comes last because the muxer completes the container from the
    // packets it has been given.
    if (!Drain(video, videoStream) || (withSound && (avcodec_send_frame(sound, nullptr), !Drain(sound, soundStream))) ||
        av_write_trailer(format) < 0) {
        error = "the clip cannot be finished";
        return false;
    }
    // Pushes what is still in the 4096-byte buffer into the sink. The destructor frees that buffer
    // without writing it out.
    avio_flush(io);
    return true;
}

} // namespace

bool WriteClip(const ClipParams& params, std::vector<uint8_t>& out, std::string& error) {
    // This level holds for the whole process, so other users of FFmpeg's log fall silent as well.
    av_log_set_level(AV_LOG_QUIET);
    // Emptied before any check, so old bytes never survive a failure. A failure after writing has
    // begun can leave part of a clip here, and only a true result means that out is complete.
    out.clear();
    // A resizeFrom at or past frameCount is never reached, so the later size is not checked in
    // that case.
    const bool resized = params.resizeFrom > 0 && params.resizeFrom < params.frameCount;
    // YUV420P halves the colour planes both ways, 64 x 48 giving 32 x 24, hence the even sizes.
    // The later size may not shrink because paint still fills the first size's area and would run
    // past a smaller buffer.
    if (params.width == 0 || params.height == 0 || params.width % 2 || params.height % 2 ||
        params.framesPerSecond == 0 ||
        (resized && (params.laterWidth < params.width || params.laterHeight < params.height || params.laterWidth % 2 ||
                     params.laterHeight % 2))) {
        error = "the picture sizes must be even, the later one no smaller, and the frame rate above 0";
        return false;
    }
    Writer w;
    MemorySink sink{&out};
    if (avformat_alloc_output_context2(&w.format, nullptr, "avi", nullptr) < 0) {
        error = "no AVI muxer";
        return false;
    }
    if (!w.OpenVideo(params, params.width, params.height, error))
        return false;
    const bool withSound = !params.sound.empty() && params.soundChannels > 0 && params.soundRate > 0;
    if (withSound && !w.OpenSound(params, error))
        return false;
    // The chain stops at the first step that fails, and that step has already put its reason in
    // error.
    return w.OpenOutput(sink, error) && w.WriteFrames(params, withSound, error) && w.Finish(withSound, error);
}

} // namespace platform::video
