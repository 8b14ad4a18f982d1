/*
 * Owns a mode's player and gives it music and saved sync tracks; both calls need a player that
 * stopPlayer() has not yet destroyed.
 */
#include "render/moderun.h"

#include "music/track.h"
#include "render/renderer.h"
#include "sync/syncstore.h"

ModeRun::ModeRun(std::unique_ptr<Renderer> player, QObject *parent) : QObject(parent), _player(std::move(player)) {}

ModeRun::~ModeRun()
{
    stopPlayer();
}

void ModeRun::stopPlayer()
{
    if (!_player)
        return;
    if (_player->is_alive())
        _player->stop();
    // A player that ended by itself is joined too, before reset() destroys it.
    _player->join();
    _player.reset();
}

void ModeRun::giveTrack()
{
    const Showing &showing = _player->showing();
    _player->setTrack(std::make_unique<Track>(showing.production, showing.loop));
    if (showing.mute)
        _player->track()->mute();
}

void ModeRun::giveSavedSync()
{
    _player->setSync(SyncStore::read(_player->production()));
}
