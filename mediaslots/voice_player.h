#ifndef KELVORD_MEDIASLOTS_VOICE_PLAYER_H
#define KELVORD_MEDIASLOTS_VOICE_PLAYER_H

#include "framework/async.h"
#include "framework/fd.h"
#include "framework/log_rate_limit.h"
#include "framework/timer.h"
#include "mediaslots/voice_factory.h"

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

// Players: slots that send audio into the timeslot of their own transparent
// channel, so that whatever the controller connects them to hears it. Both
// kinds start when they first get a receiver and end with an abort signal
// (code 0), on which the controller destroys them:
//
//   transmitter active <ts>    first connection as a source
//   ioctl startPlaying         network player: the TCP stream is up
//   transmitter inactive       the end (the receivers are cut)
//   abort 0                    the end, a failure, a failed connection
//
// The audio is moved unchanged by an asynchronous copy from the source (the
// TCP socket, a phrase file) to the channel; a player drops its copy and its
// connect from inside their own completion calls.
class PlaySlotGeneric : public VoiceSlot {
public:
    // Takes a duplicate of the allocated channel and asks its timeslot.
    explicit PlaySlotGeneric(const Fd& channel);

    bool IBeforeDestroy() override;
    int IGetTransmitChannel() override;
    const char* GetName() const override;

    bool IsTimeSlotValid() const { return timeslot >= 0; }
    Fd& RefDeviceFd() { return device; }
    // "player[12288]: "
    void PutHeader(std::ostream& os) const;

protected:
    // The copy of a chunk of audio to the channel, reporting to `done`; the
    // flush wait makes the end come when the channel has taken the last chunk.
    template <class T>
    std::unique_ptr<ASync::Copy> NewCopy(void (T::*done)(ASync::Copy::Status::Type), T* object, unsigned bufsize)
    {
        auto copy = std::make_unique<ASync::Copy>();
        ASync::Copy::EventsParams masks;
        masks.source = POLLIN;
        masks.destination = POLLOUT;
        masks.flush = POLLWRNORM;
        copy->set_events(masks);
        if (bufsize)
            copy->set_bufsize(bufsize);
        copy->Bind(done, object);
        return copy;
    }

    int timeslot;
    Fd device;
};

// Plays the stream a TCP peer sends after being told, in four octets
// (big-endian), which stream is wanted; the end of the stream is the end.
//
//   idle --first receiver--> connecting --connected--> playing --end/failure--> released
//   connecting --refused/failed/5000 ms--> released
//
// Only the first connection as a source opens the TCP connection; a player
// connected again later (even a finished one) only announces its transmitter.
class PlaySlotNetwork : public PlaySlotGeneric {
public:
    static constexpr unsigned ConnectTimeout = 5000;

    enum State { Idle = 0, Connecting = 1, Playing = 2, Released = 3 };

    PlaySlotNetwork(const Fd& channel, const LGCP::PlayerParams_network& params);

    bool IOnOutputStream() override;

    int state() const { return state_; }
    const std::string& address() const { return addr; }

private:
    void OnConnect(ASync::Connect::Status::Type status, Fd socket);
    void OnPlayComplete(ASync::Copy::Status::Type status);
    void Release();
    void PutAddr(std::ostream& os) const;

    std::string addr;
    int id;
    int state_ = Idle;
    std::unique_ptr<ASync::Copy> copy;
    std::unique_ptr<ASync::Connect> connect;
};

// Plays a list of phrase files of "/usr/local/voice/", in order, `repeat`
// times (0: until destroyed; a negative count counts down without reaching 0,
// so it too never ends). A name that does not open as a regular file of that
// folder is skipped in this playing of the list and tried again in the next.
// A name that would leave the folder ("/" in it, "." or "..") is never opened.
class PlaySlotFile : public PlaySlotGeneric {
public:
    static constexpr const char* Folder = "/usr/local/voice/";
    static constexpr unsigned ChunkSize = 8192;

    PlaySlotFile(const Fd& channel, const LGCP::PlayerParams_file& params);

    bool IOnOutputStream() override;

    int repeatsLeft() const { return repeat; }

private:
    bool restart();
    bool next_phrase();
    // The phrase file of the name, open, non-blocking and a regular file;
    // invalid otherwise.
    Fd OpenPhrase(const std::string& name);
    void OnPlayComplete(ASync::Copy::Status::Type status);
    void Release();
    void delayed_abort();

    std::unique_ptr<ASync::Copy> copy;
    Fd file;
    int repeat;
    bool started = false;
    Dpc abortDpc;
    std::vector<std::string> names;
    size_t current = 0;
    // A list may hold any number of refused names.
    LogRateLimit refusedNames;
};

#endif
