// SPDX-License-Identifier: GPL-3.0-or-later
// An ALSA capture PCM plugin (type tuvlan_server) that behaves as a sound server's plugin
// does at the moment its server fails, for the tests of AlsaCaptureSource:
//     pcm.!default { type tuvlan_server frames N fault "..." }
// It hands over N frames of silence, as fast as they are read, and then:
//   "overrun"    the one overrun the reader was late for: the next read reports -EPIPE, and
//                after a prepare the frames flow again;
//   "pipewire"   the server gone, as PipeWire's own plugin shows it: every read reports
//                -EPIPE, reading the descriptors' events back answers -EPIPE, and a prepare
//                succeeds without bringing anything back;
//   "pulse"      the server gone, as the pulse plugin shows it: reads report -EPIPE, the
//                read-back of the events and a prepare answer -EIO.
// Its descriptor is always ready, so a poll never waits.
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

enum class Fault { kOverrun, kPipeWire, kPulse };

struct ServerPcm {
    snd_pcm_ioplug_t io{};
    Fault fault = Fault::kOverrun;
    snd_pcm_uframes_t limit = 0;      // frames handed over before the fault [frames]
    snd_pcm_uframes_t delivered = 0;  // since the last prepare [frames]
    bool failed = false;              // the fault has come
    bool overrunDone = false;         // the one overrun has been reported
};

ServerPcm* Of(snd_pcm_ioplug_t* io) {
    return static_cast<ServerPcm*>(io->private_data);
}

int Start(snd_pcm_ioplug_t*) {
    return 0;
}
int Stop(snd_pcm_ioplug_t*) {
    return 0;
}

snd_pcm_sframes_t Pointer(snd_pcm_ioplug_t* io) {
    ServerPcm* pcm = Of(io);
    if (pcm->fault == Fault::kOverrun && pcm->overrunDone) pcm->limit = ~snd_pcm_uframes_t{0};
    // The fault comes once the reader has taken every frame before it.
    if (io->appl_ptr >= pcm->limit && !pcm->failed) {
        if (pcm->fault == Fault::kOverrun) pcm->overrunDone = true;
        pcm->failed = true;
    }
    if (pcm->failed) return -EPIPE;
    // A period at most beyond what was read, never more than the limit.
    snd_pcm_uframes_t next = io->appl_ptr + io->period_size;
    if (next > pcm->limit) next = pcm->limit;
    if (next > pcm->delivered) pcm->delivered = next;
    return static_cast<snd_pcm_sframes_t>(pcm->delivered % io->buffer_size);
}

snd_pcm_sframes_t Transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                           snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    snd_pcm_areas_silence(areas, offset, io->channels, size, io->format);
    return static_cast<snd_pcm_sframes_t>(size);
}

int Prepare(snd_pcm_ioplug_t* io) {
    ServerPcm* pcm = Of(io);
    if (pcm->failed && pcm->fault == Fault::kPulse) return -EIO;
    pcm->delivered = 0;
    if (pcm->fault == Fault::kOverrun) pcm->failed = false;
    return 0;
}

int PollRevents(snd_pcm_ioplug_t* io, struct pollfd* fds, unsigned int, unsigned short* revents) {
    ServerPcm* pcm = Of(io);
    if (pcm->failed && pcm->fault == Fault::kPipeWire) return -EPIPE;
    if (pcm->failed && pcm->fault == Fault::kPulse) return -EIO;
    *revents = fds[0].revents & POLLIN ? POLLIN : 0;
    return 0;
}

int Close(snd_pcm_ioplug_t* io) {
    ServerPcm* pcm = Of(io);
    ::close(io->poll_fd);
    delete pcm;
    return 0;
}

snd_pcm_ioplug_callback_t Callbacks() {
    snd_pcm_ioplug_callback_t c{};
    c.start = Start;
    c.stop = Stop;
    c.pointer = Pointer;
    c.transfer = Transfer;
    c.prepare = Prepare;
    c.poll_revents = PollRevents;
    c.close = Close;
    return c;
}

const snd_pcm_ioplug_callback_t kCallbacks = Callbacks();

int Constrain(snd_pcm_ioplug_t* io) {
    static const unsigned access[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
    static const unsigned formats[] = {SND_PCM_FORMAT_U8, SND_PCM_FORMAT_S16_LE};
    int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    if (err >= 0) err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_CHANNELS, 1, 2);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_RATE, 8000, 96000);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 20);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 22);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    return err;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(tuvlan_server) {
    (void)root;
    long frames = 0;
    const char* fault = "overrun";
    snd_config_iterator_t i;
    snd_config_iterator_t next;
    snd_config_for_each(i, next, conf) {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id = nullptr;
        if (snd_config_get_id(n, &id) < 0) continue;
        if (std::strcmp(id, "frames") == 0) {
            snd_config_get_integer(n, &frames);
        } else if (std::strcmp(id, "fault") == 0) {
            snd_config_get_string(n, &fault);
        } else if (std::strcmp(id, "comment") != 0 && std::strcmp(id, "type") != 0) {
            SNDERR("tuvlan_server: unknown field %s", id);
            return -EINVAL;
        }
    }
    if (stream != SND_PCM_STREAM_CAPTURE || frames < 0) return -EINVAL;

    auto* pcm = new ServerPcm;
    pcm->limit = static_cast<snd_pcm_uframes_t>(frames);
    pcm->fault = std::strcmp(fault, "pipewire") == 0 ? Fault::kPipeWire
                 : std::strcmp(fault, "pulse") == 0  ? Fault::kPulse
                                                     : Fault::kOverrun;
    const int fd = ::eventfd(1, EFD_NONBLOCK | EFD_CLOEXEC);  // always readable
    if (fd < 0) {
        delete pcm;
        return -errno;
    }
    pcm->io.version = SND_PCM_IOPLUG_VERSION;
    pcm->io.name = "tuvlan test server";
    pcm->io.callback = &kCallbacks;
    pcm->io.private_data = pcm;
    pcm->io.poll_fd = fd;
    pcm->io.poll_events = POLLIN;
    int err = snd_pcm_ioplug_create(&pcm->io, name, stream, mode);
    if (err < 0) {
        ::close(fd);
        delete pcm;
        return err;
    }
    err = Constrain(&pcm->io);
    if (err < 0) {
        snd_pcm_ioplug_delete(&pcm->io);
        return err;
    }
    *pcmp = pcm->io.pcm;
    return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(tuvlan_server)
}
