// The handlers of the messages received during play: each decodes its packet with the shared
// decoders (a packet that does not hold its layout is dropped) and applies it to the state.
#pragma once
#include <cstddef>
#include <cstdint>

struct ClientGame;

void handlemessage(ClientGame& g, const uint8_t* data, size_t len);

// The existing-player record or weapon-change notice of MSG_TEAM, told apart by whether the
// slot is in game and by length (also used during the download).
void handleteam(ClientGame& g, const uint8_t* data, size_t len);
