// The client's outgoing messages: each one ENet packet queued to the server on channel 0
// (reliable, or unsequenced for position and facing). Without a server peer nothing is sent.
#pragma once
#include <cstddef>
#include <cstdint>

struct ClientGame;

void netsend(ClientGame& g, const uint8_t* data, size_t size, bool reliable);
void sendposition(ClientGame& g);
void sendfacing(ClientGame& g);
void sendwalkkeys(ClientGame& g);
void sendactionkeys(ClientGame& g);
void sendtool(ClientGame& g, int tool);
void sendcolor(ClientGame& g, int color);
void sendblockaction(ClientGame& g, int action, int x, int y, int z);
void sendhit(ClientGame& g, int part, int victim);
void sendgrenade(ClientGame& g, float fuse);
void sendjoin(ClientGame& g, int team, int weapon, const char* name);
void sendteamchange(ClientGame& g, int team);
void sendweaponchange(ClientGame& g, int weapon);
void sendchat(ClientGame& g, int kind, const char* text);
