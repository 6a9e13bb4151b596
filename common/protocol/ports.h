// The two well-known UDP ports: the game host's and the master server's. Every default port
// of the server, the client, the bot and the master comes from here.
#pragma once

constexpr int GAME_PORT = 32887;
constexpr int MASTER_PORT = 32886;
