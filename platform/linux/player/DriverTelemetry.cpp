/*
 * Runs a telemetry session for a player, from reading the settings to the final teardown. start()
 * does nothing unless the settings name a host; otherwise it chains transport, session and
 * reporter and registers the last two with the player. tick() polls the transport and then lets
 * the reporter send. The parts hold raw pointers to each other, so stop() unhooks and destroys
 * them from the reporter back to the transport.
 */
#include "platform/linux/player/DriverTelemetry.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/telemetry/PlayerTelemetry.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TelemetrySettings.h"
#include "player/telemetry/TelemetrySocketTransport.h"
#include "vm/core/Sampler.h"

namespace tuvo {

DriverTelemetry::DriverTelemetry() = default;

DriverTelemetry::~DriverTelemetry() = default;

bool DriverTelemetry::start(CorePlayer* player, const std::string& applicationDirectory,
                            TelemetrySession::MicrosecondClock clock) {
    // A session that has ended still counts here, so stop() must come before another start().
    if (!player || session_)
        return false;
    TelemetrySettings settings;
    readTelemetryConfig(settings, player->fileSystem(), applicationDirectory);
    if (settings.host.empty())
        return false;
    player_ = player;
    // Transport, session, then the session's start, which connects and
    // writes the header.
    transport_ = std::make_unique<TelemetrySocketTransport>(player, settings.host, settings.port);
    session_ = std::make_unique<TelemetrySession>(transport_.get(), clock);
    session_->writeHeader();
    transport_->attachSession(session_.get());
    player->telemetry().setSession(session_.get());
    if (PlayerVMCore* core = player->vmCore()) {
        core->setTelemetry(session_.get());
        // The sampler the settings allow ("standby": made, not sampling
        // until asked; "on": sampling from the start). The core owns it.
        if (settings.samplerEnabled && !core->sampler()) {
            // An existing sampler is left as it is; this one is made enabled, and samplerActive
            // decides whether it also samples now.
            Sampler* sampler = core->createSampler();
            sampler->setEnabled(true, settings.samplerActive);
            if (settings.samplerActive)
                sampler->startSampling();
        }
    }
    reporter_ = std::make_unique<PlayerTelemetry>(player, session_.get(), settings);
    player->telemetry().setReporter(reporter_.get());
    // A root movie read before the reporter existed has its record's
    // verdict given now.
    PlayerMovieState& state = movieStateOf(player);
    // Only a hash of exactly 32 bytes is handed on; for any other size the reporter gets null.
    if (state.telemetryAllowed)
        reporter_->startDetailedMetrics(state.telemetryPasswordHash.size() == 32 ? state.telemetryPasswordHash.data()
                                                                                  : nullptr);
    return true;
}

void DriverTelemetry::tick() {
    // Once the session is no longer active the ticks do nothing, though the objects stay until
    // stop().
    if (transport_ && session_ && session_->isActive()) {
        transport_->tick();
        if (reporter_)
            reporter_->update();
    }
}

void DriverTelemetry::stop() {
    if (!session_)
        return;
    if (player_ && player_->telemetry().reporter() == reporter_.get())
        player_->telemetry().setReporter(nullptr);
    // The reporter holds the session's raw pointer, so it goes while the session is still alive.
    reporter_.reset();
    if (player_) {
        if (player_->telemetry().session() == session_.get())
            player_->telemetry().setSession(nullptr);
        if (player_->vmCore())
            player_->vmCore()->setTelemetry(nullptr);
    }
    // The transport lets go of the session first, then outlives it, because the session was built
    // on the transport's pointer.
    transport_->attachSession(nullptr);
    session_->stop();
    session_.reset();
    transport_.reset();
    player_ = nullptr;
}

}  // namespace tuvo
