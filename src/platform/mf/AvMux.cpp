/*
 * A two-input sink filter that encodes RGB pictures and PCM sound with libavcodec and writes them
 * through libavformat, into MP4 (H.264 and AAC) or an MPEG program stream (MPEG-1 video and MP2).
 * Pause from stopped opens the file and the encoders for the connected pins. Receive converts each
 * sample (swscale for pictures; swresample plus an audio FIFO for sound) and writes the packets
 * the encoder returns. EndOfStream drains that pin's encoder; once every connected pin has ended,
 * the trailer is written and completion is notified at once or on the next Run. The encoder
 * mutexes are taken before fileMutex, or all three together with scoped_lock.
 */
#include "platform/mf/AvMux.h"

#include "platform/codec/MpegRates.h"
#include "platform/codec/PixelAspect.h"
#include "platform/mf/EventCode.h"
#include "platform/sys/PlatformLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace orvik::mf {

namespace {

// Turns an FFmpeg error code into its message text.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

AVPixelFormat PixelFormatOf(const MediaType& type) {
    // CheckMediaType admits RGB only; 32 bits are read as BGRA, any other bit count as BGR24.
    return type.video.header.bitCount == 32 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
}

AVRational MpegRate(AVRational rate) {
    // Returns the rate after SnapToMpegRate has adjusted its numerator and denominator in place.
    SnapToMpegRate(rate.num, rate.den);
    return rate;
}

} // namespace

// Everything the filter owns, grouped by the mutex that guards it; the destructor, Pause and Stop
// take all three at once to open or close.
struct AvMux::Impl {
    explicit Impl(AvMux& owner, const Settings& s)
        : settings(s), video(owner, "Video"), audio(owner, "Audio") {}

    Settings settings;
    InputPin video;
    InputPin audio;

    // The file (fileMutex).
    mutable std::mutex fileMutex;
    std::string path;
    AVFormatContext* oc = nullptr;
    bool headerWritten = false;
    // Latches on the first error until the next Open; FailLocked keeps only the first reason in
    // error.
    bool failed = false;
    // Whether the last finished close succeeded; LastCloseOk reports it, and it chooses between
    // the completion and abort events.
    bool closeOk = true;
    std::string error;
    // Index 0 is the video pin, index 1 the audio pin.
    bool ended[2] = {false, false};
    // Set when all streams end while the filter is not running, so that Run sends the completion
    // event.
    bool completePending = false;
    // The latest stop time received, reported as the current position.
    RefTime written = 0;
    // The file's size so far; it only grows while packets are written.
    int64_t bytes = 0;

    // The picture stream (videoMutex).
    std::mutex videoMutex;
    AVCodecContext* venc = nullptr;
    AVStream* vst = nullptr;
    SwsContext* sws = nullptr;
    AVFrame* vframe = nullptr;
    // Counts pictures in the encoder's time base of 1/rate, so pictures are timed by count, not by
    // their sample times.
    int64_t vpts = 0;
    MediaType vtype;

    // The sound stream (audioMutex).
    std::mutex audioMutex;
    AVCodecContext* aenc = nullptr;
    AVStream* ast = nullptr;
    SwrContext* swr = nullptr;
    AVAudioFifo* fifo = nullptr;
    AVFrame* aframe = nullptr;
    // Counts samples at the encoder's rate, whole frames at a time.
    int64_t apts = 0;
    MediaType atype;

    // The caller holds fileMutex; only the first failure is logged.
    void FailLocked(const std::string& why) {
        if (!failed)
            PlatformLog("AvMux: %s\n", why.c_str());
        failed = true;
        if (error.empty())
            error = why;
    }

    // Drains the encoder's packets into the file.
    bool WritePackets(AVCodecContext* enc, AVStream* st) {
        // Pulls packets until the encoder wants more input (EAGAIN) or is finished (EOF), taking
        // fileMutex for each packet only.
        AVPacket* pkt = av_packet_alloc();
        bool ok = pkt != nullptr;
        while (ok) {
            int r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                break;
            std::lock_guard lock(fileMutex);
            if (r < 0) {
                FailLocked("encoding failed: " + AvError(r));
                ok = false;
                break;
            }
            // Once the file is closed or has failed, packets are dropped and false is returned.
            if (!oc || failed) {
                ok = false;
                break;
            }
            // Packet times move from the encoder's time base to the stream's, which
            // avformat_write_header may have changed.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            r = av_interleaved_write_frame(oc, pkt);
            if (r < 0) {
                FailLocked("cannot write \"" + path + "\": " + AvError(r));
                ok = false;
            } else if (oc->pb) {
                bytes = std::max<int64_t>(bytes, avio_tell(oc->pb));
            }
        }
        av_packet_free(&pkt);
        return ok;
    }

    bool OpenVideo(std::string& why) {
        vtype = video.ConnectionMediaType();
        const BitmapInfoHeader& h = vtype.video.header;
        bool mp4 = settings.container == Container::kMp4;
        // MP4 gets H.264, the program stream gets MPEG-1 video.
        const AVCodec* codec =
            avcodec_find_encoder(mp4 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MPEG1VIDEO);
        if (!codec) {
            why = mp4 ? "no H.264 encoder" : "no MPEG-1 video encoder";
            return false;
        }
        venc = avcodec_alloc_context3(codec);
        // The settings give frames per second as rate over scale: 30000/1001 stays as it is, and
        // 50/2 reduces to 25/1.
        AVRational rate{static_cast<int>(settings.rate), static_cast<int>(settings.scale)};
        av_reduce(&rate.num, &rate.den, rate.num, rate.den, 1 << 30);
        if (!mp4)
            rate = MpegRate(rate);
        venc->width = h.width;
        venc->height = h.AbsHeight();
        venc->pix_fmt = AV_PIX_FMT_YUV420P;
        venc->framerate = rate;
        venc->time_base = av_inv_q(rate);
        // The board's sizes are shown 4:3 (MPEG-1 says it with the nearest
        // pixel shape of its table, that of CCIR 601's frames).
        const AspectRatio pixel = PixelAspectRatio(venc->width, venc->height);
        venc->sample_aspect_ratio = {pixel.num, pixel.den};
        int q = std::clamp(settings.quality, 0, 100);
        if (mp4) {
            av_opt_set(venc->priv_data, "preset", "veryfast", 0);
            // A byte rate sets the bit rate; without one, quality 100 gives crf 18 and quality 0
            // gives crf 38.
            if (settings.videoBytesPerSecond)
                venc->bit_rate = static_cast<int64_t>(settings.videoBytesPerSecond) * 8;
            else
                av_opt_set_double(venc->priv_data, "crf", 18 + (100 - q) * 0.2, 0);
            // Intra-only makes every picture a key frame.
            if (settings.intraOnly)
                venc->gop_size = 1;
        } else {
            venc->gop_size = settings.intraOnly ? 1 : 15;
            venc->max_b_frames = settings.intraOnly ? 0 : 2;
            if (settings.videoBytesPerSecond) {
                venc->bit_rate = static_cast<int64_t>(settings.videoBytesPerSecond) * 8;
                venc->rc_max_rate = venc->bit_rate * 2;
                venc->rc_buffer_size = 224 * 1024 * 8;
            } else {
                // The quality chooses a fixed quantiser: 2 at the best, 12 at 0.
                venc->flags |= AV_CODEC_FLAG_QSCALE;
                // Quality 100 gives quantiser 2, 55 gives 6 and 0 gives 12, by integer division of
                // the shortfall by 10.
                venc->global_quality = FF_QP2LAMBDA * (2 + (100 - q) / 10);
                // A ceiling for the system stream's multiplex rate.
                venc->rc_max_rate = 8000000;
                venc->rc_buffer_size = 224 * 1024 * 8;
            }
            // A rate that snapping would change, or a denominator above 1001, is treated as
            // non-standard, and strict compliance is relaxed so that avcodec_open2 accepts it.
            if (av_cmp_q(rate, MpegRate(rate)) != 0 || venc->framerate.den > 1001)
                venc->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        }
        // Containers that want codec headers out of band get them in the encoder's extradata.
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            venc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(venc, codec, nullptr);
        if (r < 0) {
            why = std::string("cannot open the video encoder: ") + AvError(r);
            return false;
        }
        vst = avformat_new_stream(oc, nullptr);
        if (!vst || avcodec_parameters_from_context(vst->codecpar, venc) < 0) {
            why = "cannot add the video stream";
            return false;
        }
        // The stream's time base starts as the encoder's; the muxer may change it, which
        // WritePackets rescales for.
        vst->time_base = venc->time_base;
        vst->avg_frame_rate = rate;
        vst->sample_aspect_ratio = venc->sample_aspect_ratio;
        vframe = av_frame_alloc();
        vframe->format = AV_PIX_FMT_YUV420P;
        vframe->width = venc->width;
        vframe->height = venc->height;
        if (av_frame_get_buffer(vframe, 0) < 0) {
            why = "out of memory";
            return false;
        }
        // Same size in and out; only the pixel format changes, from packed BGR to planar YUV
        // 4:2:0.
        sws = sws_getContext(h.width, h.AbsHeight(), PixelFormatOf(vtype), h.width, h.AbsHeight(),
                             AV_PIX_FMT_YUV420P, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr,
                             nullptr);
        if (!sws) {
            why = "cannot convert the pictures";
            return false;
        }
        // Pictures are numbered from 0 in each new file.
        vpts = 0;
        return true;
    }

    bool OpenAudio(std::string& why) {
        atype = audio.ConnectionMediaType();
        const WaveFormat& w = atype.wave;
        bool mp4 = settings.container == Container::kMp4;
        const AVCodec* codec = avcodec_find_encoder(mp4 ? AV_CODEC_ID_AAC : AV_CODEC_ID_MP2);
        if (!codec) {
            why = mp4 ? "no AAC encoder" : "no MP2 encoder";
            return false;
        }
        aenc = avcodec_alloc_context3(codec);
        // The input's rate when the encoder takes it, else the next one up.
        int rate = static_cast<int>(w.samplesPerSec);
        // Example with an encoder offering 32000, 44100 and 48000: 22050 Hz gets 32000, 44100
        // stays, and 96000 gets the highest, 48000; an encoder with no list takes the input rate.
        if (const int* rates = codec->supported_samplerates) {
            int best = 0, highest = 0;
            for (const int* r = rates; *r; ++r) {
                highest = std::max(highest, *r);
                if (*r >= rate && (best == 0 || *r < best))
                    best = *r;
            }
            rate = best ? best : highest;
        }
        // The encoder gets mono or stereo, as the input has.
        int channels = std::clamp<int>(w.channels, 1, 2);
        av_channel_layout_default(&aenc->ch_layout, channels);
        aenc->sample_rate = rate;
        // The encoder's first listed sample format, or S16 when it lists none; the resampler
        // converts into it.
        aenc->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
        aenc->time_base = {1, rate};
        // MP4 gets 64 kbit/s per channel; MP2 gets 96 kbit/s per channel, or 64 below 32 kHz:
        // 128000 for stereo at 22050 Hz, 192000 at 44100 Hz.
        if (mp4)
            aenc->bit_rate = 64000 * channels;
        else
            aenc->bit_rate = (rate < 32000 ? 64000 : 96000) * channels;
        if (oc->oformat->flags & AVFMT_GLOBALHEADER)
            aenc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int r = avcodec_open2(aenc, codec, nullptr);
        if (r < 0) {
            why = std::string("cannot open the sound encoder: ") + AvError(r);
            return false;
        }
        ast = avformat_new_stream(oc, nullptr);
        if (!ast || avcodec_parameters_from_context(ast->codecpar, aenc) < 0) {
            why = "cannot add the sound stream";
            return false;
        }
        ast->time_base = aenc->time_base;
        AVChannelLayout inLayout;
        av_channel_layout_default(&inLayout, w.channels);
        AVSampleFormat inFormat = w.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
        // The resampler turns the input's rate, layout and 8- or 16-bit format into what the
        // encoder takes.
        r = swr_alloc_set_opts2(&swr, &aenc->ch_layout, aenc->sample_fmt, rate, &inLayout, inFormat,
                                static_cast<int>(w.samplesPerSec), 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        if (r < 0 || swr_init(swr) < 0) {
            why = "cannot convert the sound";
            return false;
        }
        // Encoders with no fixed frame size get 1152 samples per frame; the FIFO starts with room
        // for four frames and grows on write.
        int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1152;
        fifo = av_audio_fifo_alloc(aenc->sample_fmt, channels, frameSize * 4);
        aframe = av_frame_alloc();
        if (!fifo || !aframe) {
            why = "out of memory";
            return false;
        }
        apts = 0;
        return true;
    }

    bool Open(std::string& why) {
        // Any earlier file and encoders are freed first, without a trailer.
        Close(false);
        bool mp4 = settings.container == Container::kMp4;
        // The muxer is chosen by its short name; the path only names the file here.
        int r = avformat_alloc_output_context2(&oc, nullptr, mp4 ? "mp4" : "mpeg", path.c_str());
        if (r < 0 || !oc) {
            why = "no muxer: " + AvError(r);
            return false;
        }
        // A failure leaves oc and any encoder already built; Pause frees them.
        if (video.IsConnected() && !OpenVideo(why))
            return false;
        if (audio.IsConnected() && !OpenAudio(why))
            return false;
        if (!video.IsConnected() && !audio.IsConnected()) {
            why = "nothing to write";
            return false;
        }
        // The file is created only after every needed encoder has opened.
        r = avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE);
        if (r < 0) {
            why = "cannot create \"" + path + "\": " + AvError(r);
            return false;
        }
        AVDictionary* options = nullptr;
        // faststart has the MP4 index moved to the front of the file when the trailer is written.
        if (mp4)
            av_dict_set(&options, "movflags", "+faststart", 0);
        r = avformat_write_header(oc, &options);
        av_dict_free(&options);
        if (r < 0) {
            why = "cannot write the header: " + AvError(r);
            return false;
        }
        // The state for this file is reset only once its header is written.
        headerWritten = true;
        failed = false;
        closeOk = true;
        error.clear();
        ended[0] = ended[1] = false;
        completePending = false;
        written = 0;
        // The byte count starts at the size of the header.
        bytes = avio_tell(oc->pb);
        return true;
    }

    // Frees the encoders and the file; with `finish`, the file gets its
    // trailer first (the encoders are drained by then).
    void Close(bool finish) {
        // The trailer is written only for an intact file with a header; a plain Close or a failed
        // file gets none.
        if (oc && finish && headerWritten && !failed) {
            int r = av_write_trailer(oc);
            if (r < 0)
                FailLocked("cannot finish \"" + path + "\": " + AvError(r));
        }
        if (oc && oc->pb) {
            bytes = avio_tell(oc->pb);
            // A close error counts only when finishing.
            if (avio_closep(&oc->pb) < 0 && finish)
                FailLocked("cannot close \"" + path + "\"");
        }
        // closeOk changes only on a finishing close; a plain Close keeps the previous outcome.
        if (finish)
            closeOk = !failed;
        // avformat_free_context also frees the streams, so vst and ast are only cleared.
        avformat_free_context(oc);
        oc = nullptr;
        headerWritten = false;
        avcodec_free_context(&venc);
        avcodec_free_context(&aenc);
        vst = ast = nullptr;
        sws_freeContext(sws);
        sws = nullptr;
        av_frame_free(&vframe);
        av_frame_free(&aframe);
        swr_free(&swr);
        if (fifo)
            av_audio_fifo_free(fifo);
        fifo = nullptr;
    }

    // Encodes the whole frames waiting in the sound queue (and, at the end,
    // the rest padded with silence).
    bool EncodeAudioFrames(bool last) {
        int frameSize = aenc->frame_size > 0 ? aenc->frame_size : 1152;
        int channels = aenc->ch_layout.nb_channels;
        // Whole frames are encoded while the FIFO holds at least one; with last, a shorter rest is
        // encoded too.
        while (av_audio_fifo_size(fifo) >= frameSize || (last && av_audio_fifo_size(fifo) > 0)) {
            av_frame_unref(aframe);
            aframe->nb_samples = frameSize;
            aframe->format = aenc->sample_fmt;
            aframe->sample_rate = aenc->sample_rate;
            av_channel_layout_copy(&aframe->ch_layout, &aenc->ch_layout);
            if (av_frame_get_buffer(aframe, 0) < 0)
                return false;
            // The frame is silenced before the read, so a short read leaves silence after it: 500
            // samples left with a frame size of 1152 give 652 silent samples at the end.
            av_samples_set_silence(aframe->data, 0, frameSize, channels, aenc->sample_fmt);
            int got = av_audio_fifo_read(fifo, reinterpret_cast<void**>(aframe->data), frameSize);
            if (got <= 0)
                return false;
            // apts advances by a whole frame even for a padded last frame.
            aframe->pts = apts;
            apts += frameSize;
            if (avcodec_send_frame(aenc, aframe) < 0 || !WritePackets(aenc, ast))
                return false;
        }
        return true;
    }
};

AvMux::AvMux(const Settings& settings)
    : BaseFilter("Movie File Writer"), impl_(std::make_unique<Impl>(*this, settings)) {}

AvMux::~AvMux() {
    // All three locks are taken together, as in Pause and Stop, so no Receive is inside an encoder
    // while it is freed.
    std::scoped_lock lock(impl_->videoMutex, impl_->audioMutex, impl_->fileMutex);
    impl_->Close(false);
}

// Pin 0 is the video input, pin 1 the audio input, and any other index has no pin.
Pin* AvMux::GetPin(int index) {
    if (index == 0)
        return &impl_->video;
    return index == 1 ? &impl_->audio : nullptr;
}

InputPin& AvMux::VideoInput() {
    return impl_->video;
}

InputPin& AvMux::AudioInput() {
    return impl_->audio;
}

void* AvMux::QueryInterface(const InterfaceId& id) {
    if (id == FileSink::kIid)
        return static_cast<FileSink*>(this);
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(this);
    return BaseFilter::QueryInterface(id);
}

void* AvMux::PinQueryInterface(Pin&, const InterfaceId&) {
    return nullptr;
}

Result AvMux::SetFileName(const std::string& path, const MediaType*) {
    std::lock_guard lock(impl_->fileMutex);
    impl_->path = path;
    return kOk;
}

Result AvMux::GetCurFile(std::string* path) {
    std::lock_guard lock(impl_->fileMutex);
    *path = impl_->path;
    // The path is copied out even when empty; an empty path answers kFalse.
    return impl_->path.empty() ? kFalse : kOk;
}

Result AvMux::CheckMediaType(Pin& pin, const MediaType& type) {
    if (&pin == &impl_->video) {
        if (!type.IsVideo() || type.formatType != FormatType::kVideoInfo || !type.IsRgb())
            return kTypeNotAccepted;
        // Only VideoInfo RGB is taken; positive height means the rows run bottom-up, which
        // Receive's flip relies on; 320×240 passes, while 321 wide or a negative height is
        // refused.
        const BitmapInfoHeader& h = type.video.header;
        // 4:2:0 pictures: even sizes, rows bottom-up.
        return h.height > 0 && h.width > 0 && h.width % 2 == 0 && h.height % 2 == 0
                   ? kOk
                   : kTypeNotAccepted;
    }
    if (&pin == &impl_->audio) {
        if (!type.IsPcm())
            return kTypeNotAccepted;
        const WaveFormat& w = type.wave;
        return (w.bitsPerSample == 8 || w.bitsPerSample == 16) &&
                       (w.channels == 1 || w.channels == 2) && w.samplesPerSec > 0
                   ? kOk
                   : kTypeNotAccepted;
    }
    return kTypeNotAccepted;
}

Result AvMux::Pause() {
    // Only the step out of stopped opens a file; pausing a running filter goes straight to the
    // base class.
    if (State() == FilterState::kStopped) {
        std::scoped_lock lock(impl_->videoMutex, impl_->audioMutex, impl_->fileMutex);
        std::string why;
        // An empty path counts as a failure, with an empty reason.
        if (impl_->path.empty() || !impl_->Open(why)) {
            PlatformLog("AvMux: cannot open the output file \"%s\": %s\n", impl_->path.c_str(),
                        why.c_str());
            impl_->error = why;
            impl_->closeOk = false;
            // Whatever Open built is freed, and closeOk false makes LastCloseOk report the
            // failure.
            impl_->Close(false);
            return kWriteFailed;
        }
    }
    return BaseFilter::Pause();
}

Result AvMux::Run(RefTime start) {
    // Runs first, then sends any completion that EndOfStream kept back because the filter was not
    // running then.
    Result r = BaseFilter::Run(start);
    bool send = false, ok = true;
    {
        std::lock_guard lock(impl_->fileMutex);
        send = impl_->completePending;
        ok = impl_->closeOk;
        impl_->completePending = false;
    }
    if (send)
        NotifyEvent(ok ? kEcComplete : kEcErrorAbort, ok ? 0 : kWriteFailed, 0);
    return r;
}

Result AvMux::Stop() {
    Result r = BaseFilter::Stop();
    // The base class stops first; the locks then wait for any Receive in progress before the file
    // is dropped without a trailer.
    std::scoped_lock lock(impl_->videoMutex, impl_->audioMutex, impl_->fileMutex);
    impl_->Close(false);
    // A stop clears any kept completion, so a later Run does not report it.
    impl_->completePending = false;
    return r;
}

Flow AvMux::Receive(InputPin& pin, MediaSample& sample) {
    Impl& m = *impl_;
    RefTime start = 0, stop = 0;
    bool timed = sample.GetTime(start, stop);
    if (&pin == &m.video) {
        std::lock_guard lock(m.videoMutex);
        // No encoder means no file is open: the filter is stopped, or Open failed.
        if (!m.venc)
            return Flow::kFlushing;
        const BitmapInfoHeader& h = m.vtype.video.header;
        if (sample.ActualDataLength() < h.sizeImage)
            return Flow::kOk; // a short picture is dropped
        if (av_frame_make_writable(m.vframe) < 0)
            return Flow::kError;
        int stride = static_cast<int>(h.Stride());
        // The source starts at the last row with a negative stride, so the bottom-up bitmap is
        // read top-down: for height 240 and stride 960, src points 229440 bytes in.
        const uint8_t* src[4] = {sample.Pointer() + static_cast<size_t>(stride) * (h.height - 1),
                                 nullptr, nullptr, nullptr};
        int srcStride[4] = {-stride, 0, 0, 0};
        sws_scale(m.sws, src, srcStride, 0, h.height, m.vframe->data, m.vframe->linesize);
        // The picture's time is its count, not the sample's time.
        m.vframe->pts = m.vpts++;
        if (avcodec_send_frame(m.venc, m.vframe) < 0 || !m.WritePackets(m.venc, m.vst))
            return Flow::kError;
    } else {
        std::lock_guard lock(m.audioMutex);
        if (!m.aenc)
            return Flow::kFlushing;
        const WaveFormat& w = m.atype.wave;
        // Only whole blocks count as frames; a blockAlign of 0 is treated as 1.
        int frames = static_cast<int>(sample.ActualDataLength() / std::max<int>(1, w.blockAlign));
        if (frames > 0) {
            // The most the resampler can give for these frames, including what it already holds.
            int room = swr_get_out_samples(m.swr, frames);
            uint8_t** out = nullptr;
            int lines = 0;
            if (av_samples_alloc_array_and_samples(&out, &lines, m.aenc->ch_layout.nb_channels,
                                                   room, m.aenc->sample_fmt, 0) < 0)
                return Flow::kError;
            const uint8_t* in[1] = {sample.Pointer()};
            int made = swr_convert(m.swr, out, room, in, frames);
            // The FIFO must take every sample made; then the whole encoder frames it holds are
            // encoded.
            bool ok = made >= 0 &&
                      av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(out), made) >= made;
            // Frees the sample buffer, then the array of plane pointers.
            av_freep(&out[0]);
            av_freep(&out);
            if (!ok || !m.EncodeAudioFrames(false))
                return Flow::kError;
        }
    }
    // Both pins end here: written keeps the latest stop time of any timed sample, and a failure
    // recorded while writing becomes an error flow.
    std::lock_guard lock(m.fileMutex);
    if (timed)
        m.written = std::max(m.written, stop);
    return m.failed ? Flow::kError : Flow::kOk;
}

Result AvMux::EndOfStream(InputPin& pin) {
    Impl& m = *impl_;
    // Any pin other than the video pin counts as audio.
    int index = &pin == &m.video ? 0 : 1;
    if (index == 0) {
        std::lock_guard lock(m.videoMutex);
        // A null frame puts the encoder into draining, and WritePackets then takes every held
        // packet until EOF.
        if (m.venc && avcodec_send_frame(m.venc, nullptr) >= 0)
            m.WritePackets(m.venc, m.vst);
    } else {
        std::lock_guard lock(m.audioMutex);
        if (m.aenc) {
            // The resampler's tail, then the last frame padded with silence.
            int room = swr_get_out_samples(m.swr, 0);
            if (room > 0) {
                uint8_t** out = nullptr;
                int lines = 0;
                if (av_samples_alloc_array_and_samples(&out, &lines, m.aenc->ch_layout.nb_channels,
                                                       room, m.aenc->sample_fmt, 0) >= 0) {
                    int made = swr_convert(m.swr, out, room, nullptr, 0);
                    if (made > 0)
                        av_audio_fifo_write(m.fifo, reinterpret_cast<void**>(out), made);
                    av_freep(&out[0]);
                    av_freep(&out);
                }
            }
            // The last frame is padded only after the resampler's tail is in the FIFO.
            m.EncodeAudioFrames(true);
            if (avcodec_send_frame(m.aenc, nullptr) >= 0)
                m.WritePackets(m.aenc, m.ast);
        }
    }
    bool all = true, send = false, ok = true;
    {
        std::lock_guard lock(m.fileMutex);
        // With the file already closed or never opened, there is nothing to record.
        if (!m.oc)
            return kOk;
        m.ended[index] = true;
        // A pin that is not connected counts as ended.
        if (m.video.IsConnected() && !m.ended[0])
            all = false;
        if (m.audio.IsConnected() && !m.ended[1])
            all = false;
        if (all) {
            // The last connected pin to end writes the trailer and closes the file; the event is
            // sent after fileMutex is released.
            m.Close(true);
            ok = m.closeOk;
            // While running, the event is sent at once; otherwise it is kept for Run.
            if (State() == FilterState::kRunning)
                send = true;
            else
                m.completePending = true;
        }
    }
    if (send)
        NotifyEvent(ok ? kEcComplete : kEcErrorAbort, ok ? 0 : kWriteFailed, 0);
    return kOk;
}

// Flushing does nothing here; samples after a flush keep going into the same file and encoders.
Result AvMux::BeginFlush(InputPin&) {
    return kOk;
}

Result AvMux::EndFlush(InputPin&) {
    return kOk;
}

int64_t AvMux::BytesWritten() const {
    std::lock_guard lock(impl_->fileMutex);
    return impl_->bytes;
}

bool AvMux::LastCloseOk() const {
    std::lock_guard lock(impl_->fileMutex);
    return impl_->closeOk;
}

std::string AvMux::LastError() const {
    std::lock_guard lock(impl_->fileMutex);
    return impl_->error;
}

Result AvMux::GetCapabilities(uint32_t* capabilities) {
    // The capabilities that every connected upstream seeking interface has; with none, all
    // capabilities.
    uint32_t all = kAllCapabilities;
    for (InputPin* in : {&impl_->video, &impl_->audio})
        if (auto* up = Query<MediaSeeking>(in->ConnectedTo())) {
            uint32_t c = 0;
            up->GetCapabilities(&c);
            all &= c;
        }
    *capabilities = all;
    return kOk;
}

Result AvMux::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                           uint32_t stopFlags) {
    for (InputPin* in : {&impl_->video, &impl_->audio})
        if (auto* up = Query<MediaSeeking>(in->ConnectedTo())) {
            // Each upstream gets its own copies, so one filter writing back a position cannot
            // change what the next one receives.
            RefTime c = current ? *current : 0, s = stop ? *stop : 0;
            Result r = up->SetPositions(current ? &c : nullptr, currentFlags, stop ? &s : nullptr,
                                        stopFlags);
            // The first failure stops the loop and is returned; filters already set keep their new
            // positions.
            if (Failed(r))
                return r;
        }
    return kOk;
}

Result AvMux::GetCurrentPosition(RefTime* current) {
    // The current position is the end time of the latest sample written, not a seek position.
    std::lock_guard lock(impl_->fileMutex);
    *current = impl_->written;
    return kOk;
}

Result AvMux::GetStopPosition(RefTime* stop) {
    // The latest stop position of any upstream, or 0 with none.
    RefTime latest = 0;
    for (InputPin* in : {&impl_->video, &impl_->audio})
        if (auto* up = Query<MediaSeeking>(in->ConnectedTo())) {
            RefTime s = 0;
            if (Succeeded(up->GetStopPosition(&s)))
                latest = std::max(latest, s);
        }
    *stop = latest;
    return kOk;
}

Result AvMux::GetDuration(RefTime* duration) {
    RefTime longest = 0;
    for (InputPin* in : {&impl_->video, &impl_->audio})
        if (auto* up = Query<MediaSeeking>(in->ConnectedTo())) {
            RefTime d = 0;
            if (Succeeded(up->GetDuration(&d)))
                longest = std::max(longest, d);
        }
    *duration = longest;
    return kOk;
}

Result AvMux::SetRate(double rate) {
    for (InputPin* in : {&impl_->video, &impl_->audio})
        if (auto* up = Query<MediaSeeking>(in->ConnectedTo()))
            if (Result r = up->SetRate(rate); Failed(r))
                return r;
    return kOk;
}

// The rate is always reported as 1.0, whatever SetRate passed upstream.
Result AvMux::GetRate(double* rate) {
    *rate = 1.0;
    return kOk;
}

} // namespace orvik::mf
