// The wire messages between client and server: one plain struct per message layout, with one
// encoder (msgencode) and one decoder (msgdecode) for each, chosen by the struct's type.
//
// Encoders write into a caller buffer of at least MSG_MAX bytes (MSG_MAPROW has its own builder
// in joinsequence.h) and return the message length; every field is masked to its width, so an
// out-of-range value never spills into a neighbouring field. Decoders take the received bytes
// and return false when the packet is shorter than the layout or a text has no terminating zero
// inside the packet; nothing is ever read past the end. Decoders check the layout only: range
// rules on the values (tool 0..4, weapon 0..1, z 0..62, ...) belong to the handlers.
//
// Multi-byte fields are little-endian; "word" is the first 4 bytes as one 32-bit value and the
// message type is always bits 0..3 of byte 0.
#pragma once
#include <cstddef>
#include <cstdint>

#include "common/protocol/player.h"

enum MsgType {
    MSG_POSITION = 0,
    MSG_FACING = 1,
    MSG_WALKKEYS = 2,
    MSG_ACTIONKEYS = 3,
    MSG_HIT = 4,
    MSG_GRENADE = 5,
    MSG_TOOL = 6,
    MSG_COLOR = 7,
    MSG_TEAM = 8,
    MSG_EVENT = 9,
    MSG_SPAWN = 10,
    MSG_BLOCK = 11,
    MSG_LEAVE = 12,
    MSG_KILL = 13,
    MSG_CHAT = 14,
    MSG_MAPROW = 15,
};

// ENet packet flags of the two delivery modes (ENET_PACKET_FLAG_RELIABLE / _UNSEQUENCED).
enum Delivery { DELIVERY_RELIABLE = 1, DELIVERY_UNSEQUENCED = 2 };

// Who receives a message.
enum Recipients {
    TO_SERVER,         // the server (sent by a client)
    TO_ONE,            // a single named player
    TO_OTHERS,         // every slot in use except the sender, whatever its team
    TO_JOINED,         // every slot in use whose team is 0 or 1
    TO_JOINED_OTHERS,  // joined, minus the sender
    TO_ALL_PEERS,      // every connected peer of the game host (ENet broadcast)
};

constexpr int CHAT_TEXT = 95;    // characters of a chat line kept by the server
constexpr int SERVER_TEXT = 255; // characters of a server notice kept by the receiver
constexpr size_t MSG_MAX = 4 + SERVER_TEXT + 1; // largest message other than a map row

// Chat kinds (bits 4..7 of byte 0).
enum ChatKind { CHAT_SERVER = 0, CHAT_ALL = 1, CHAT_TEAM = 2 };

// Body parts of MSG_HIT (hit codes 1..3; the weapon table's damage fields).
enum HitPart { HIT_TORSO = 1, HIT_HEAD = 2, HIT_LIMB = 3 };

// MSG_BLOCK actions.
enum BlockAction { BLOCK_BUILD = 0, BLOCK_DIG = 1, BLOCK_DIG3 = 2, BLOCK_BLAST = 3 };

// MSG_EVENT sub-types (bits 4..6 of byte 0).
enum EventType {
    EVENT_OBJECT_HEIGHT = 0,
    EVENT_INTEL_TAKEN = 1,
    EVENT_INTEL_DROPPED = 2,
    EVENT_CAPTURE = 3,
    EVENT_REFILL = 4,
};

// The message type of a packet, or -1 for an empty one.
int msgtype(const uint8_t* data, size_t len);

// Typed dispatch, as both programs' handlers use it: decodes the packet as layout M and calls
// handler(args..., message); a packet that does not hold the layout is dropped (false).
template <class M, class H, class... A>
bool msgdispatch(const uint8_t* data, size_t len, H handler, A&&... args) {
    M m{};
    if (!msgdecode(data, len, m)) return false;
    handler(args..., m);
    return true;
}

// ---- MSG_POSITION (0) -------------------------------------------------------------------
// client: [0x00][x f32][y f32][z f32]
// server: [0x00][player][x f32][y f32][z f32]
struct MsgPositionClient {
    static constexpr Delivery delivery = DELIVERY_UNSEQUENCED;
    static constexpr size_t size = 13;       // bytes on the wire
    float pos[3];
};
size_t msgencode(uint8_t* out, const MsgPositionClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgPositionClient& m);
struct MsgPositionServer {
    static constexpr Delivery delivery = DELIVERY_UNSEQUENCED;
    static constexpr size_t size = 14;       // bytes on the wire
    int player;
    float pos[3];
};
size_t msgencode(uint8_t* out, const MsgPositionServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgPositionServer& m);

// ---- MSG_FACING (1) ---------------------------------------------------------------------
// client: [0x01][fx f32][fy f32][fz f32]
// server: [0x01][player][fx][fy][fz]
struct MsgFacingClient {
    static constexpr Delivery delivery = DELIVERY_UNSEQUENCED;
    static constexpr size_t size = 13;       // bytes on the wire
    float forward[3];
};
size_t msgencode(uint8_t* out, const MsgFacingClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgFacingClient& m);
struct MsgFacingServer {
    static constexpr Delivery delivery = DELIVERY_UNSEQUENCED;
    static constexpr size_t size = 14;       // bytes on the wire
    int player;
    float forward[3];
};
size_t msgencode(uint8_t* out, const MsgFacingServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgFacingServer& m);

// ---- MSG_WALKKEYS (2) -------------------------------------------------------------------
// byte 0: bits 0..3 = 2 | 4 forward | 5 back | 6 left | 7 right
// client: [byte 0]   server: [byte 0][player]
struct MsgWalkKeysClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // bytes on the wire
    int forward, back, left, right;
};
size_t msgencode(uint8_t* out, const MsgWalkKeysClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgWalkKeysClient& m);
struct MsgWalkKeysServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int forward, back, left, right;
    int player;
};
size_t msgencode(uint8_t* out, const MsgWalkKeysServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgWalkKeysServer& m);

// ---- MSG_ACTIONKEYS (3) -----------------------------------------------------------------
// byte 0: bits 0..3 = 3 | 4 fire | 5 jump | 6 crouch | 7 sneak
// client: [byte 0]   server: [byte 0][player]
struct MsgActionKeysClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // bytes on the wire
    int fire, jump, crouch, sneak;
};
size_t msgencode(uint8_t* out, const MsgActionKeysClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgActionKeysClient& m);
struct MsgActionKeysServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int fire, jump, crouch, sneak;
    int player;
};
size_t msgencode(uint8_t* out, const MsgActionKeysServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgActionKeysServer& m);

// ---- MSG_HIT (4) ------------------------------------------------------------------------
// client: [0x04 | part << 4][player hit]
// server: [0x04, or 0x14 when a player caused it][new health, low 8 bits]
struct MsgHitClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int part;    // 0..15 as sent; 1..3 are valid hit codes
    int player;
};
size_t msgencode(uint8_t* out, const MsgHitClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgHitClient& m);
struct MsgHitServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int byplayer;  // 1 when the damage came from a player (any of bits 4..7 set on the wire)
    int health;
};
size_t msgencode(uint8_t* out, const MsgHitServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgHitServer& m);

// ---- MSG_GRENADE (5) --------------------------------------------------------------------
// client: [0x05][fuse f32]          server: [0x05][thrower][fuse f32]
struct MsgGrenadeClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 5;        // bytes on the wire
    float fuse;  // seconds until the explosion; 0 when it went off in the hand
};
size_t msgencode(uint8_t* out, const MsgGrenadeClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgGrenadeClient& m);
struct MsgGrenadeServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 6;        // bytes on the wire
    int player;
    float fuse;
};
size_t msgencode(uint8_t* out, const MsgGrenadeServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgGrenadeServer& m);

// ---- MSG_TOOL (6) -----------------------------------------------------------------------
// client: [6 | tool << 4]           server: [6 | tool << 4][player]
struct MsgToolClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // bytes on the wire
    int tool;  // 0..15 as sent
};
size_t msgencode(uint8_t* out, const MsgToolClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgToolClient& m);
struct MsgToolServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int tool;
    int player;
};
size_t msgencode(uint8_t* out, const MsgToolServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgToolServer& m);

// ---- MSG_COLOR (7) ----------------------------------------------------------------------
// word: bits 0..3 = 7, bits 4..27 colour 0xRRGGBB, bits 28..31 = 0
// client: [word]                    server: [word][player]
// The decoder shifts the word right by 4 with sign, so a word with bits 28..31 set decodes as a
// negative colour, which a receiver must reject; the encoder writes bits 4..31 from the value, so
// a relayed word goes out as it was received.
struct MsgColorClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 4;        // bytes on the wire
    int32_t color;
};
size_t msgencode(uint8_t* out, const MsgColorClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgColorClient& m);
struct MsgColorServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 5;        // bytes on the wire
    int32_t color;
    int player;
};
size_t msgencode(uint8_t* out, const MsgColorServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgColorServer& m);

// ---- MSG_TEAM (8), four layouts ---------------------------------------------------------
// join, client:     [8 | team << 4 | weapon << 5][name ... 0]                2 + name length
// change, client:   [8 | 0x10 | weapon << 5] weapon change, [8 | team << 5] team change
// weapon notice:    [8 | 0x10 | weapon << 5][player]                          to all peers
// existing player:  word bits 0..3 = 8 | 4..8 player | 9 team | 10 weapon | 11..13 tool |
//                   14..23 score (low 10 bits); bytes 3..5 colour blue, green, red;
//                   bytes 6.. name ... 0                                      7 + name length
struct MsgTeamJoin {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t text_offset = 1; // bytes before the zero-terminated text
    int team;    // 0..1
    int weapon;  // 0..7 as sent
    char name[NAMELEN];  // at most 15 characters are kept
};
size_t msgencode(uint8_t* out, const MsgTeamJoin& m);
bool msgdecode(const uint8_t* data, size_t len, MsgTeamJoin& m);
struct MsgTeamChange {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // bytes on the wire
    int isweapon;  // 1: weapon change to value; 0: team change to value
    int value;     // 0..7 as sent
};
size_t msgencode(uint8_t* out, const MsgTeamChange& m);
bool msgdecode(const uint8_t* data, size_t len, MsgTeamChange& m);
struct MsgTeamWeaponNotice {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int weapon;  // 0..7 as sent
    int player;
};
size_t msgencode(uint8_t* out, const MsgTeamWeaponNotice& m);
bool msgdecode(const uint8_t* data, size_t len, MsgTeamWeaponNotice& m);
struct MsgTeamExisting {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t text_offset = 6; // bytes before the zero-terminated text
    int player;
    int team;
    int weapon;
    int tool;
    int score;   // low 10 bits
    int color;   // 0x00RRGGBB
    char name[NAMELEN];
};
size_t msgencode(uint8_t* out, const MsgTeamExisting& m);
bool msgdecode(const uint8_t* data, size_t len, MsgTeamExisting& m);

// ---- MSG_EVENT (9), server to client, sub-type in bits 4..6 of byte 0 ---------------------
// object height:  [0x09][object | z << 2]
// intel taken:    [0x19][player]
// intel dropped:  word 0..3 = 9 | 4..6 = 2 | 7..11 player | 12..20 x | 21..29 y; byte 4 = z
// capture:        word 0..3 = 9 | 4..6 = 3 | 7..11 player | 12 = 0 | 13..21 x | 22..30 y
// winning capture (10 bytes):
//   word 0: 0..3 = 9 | 4..6 = 3 | 7..11 player | 12 = 1 | 13..19 Blue Intel x |
//           20..27 Blue Intel y - 128
//   word 1: 0..6 Green Intel x - 384 | 7..14 Green Intel y - 128 | 15..21 Blue base x |
//           22..29 Blue base y - 128
//   bytes 8..9: 0..6 Green base x - 384 | 7..14 Green base y - 128
// refill:         [0x49]
struct MsgEventObjectHeight {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int object;  // 0 Blue Intel, 1 Green Intel, 2 Blue base, 3 Green base
    int z;       // 0..63
};
size_t msgencode(uint8_t* out, const MsgEventObjectHeight& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventObjectHeight& m);
struct MsgEventIntelTaken {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int player;
};
size_t msgencode(uint8_t* out, const MsgEventIntelTaken& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventIntelTaken& m);
struct MsgEventIntelDropped {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 5;        // bytes on the wire
    int player;
    int x, y, z;
};
size_t msgencode(uint8_t* out, const MsgEventIntelDropped& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventIntelDropped& m);
struct MsgEventCapture {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 4;        // bytes on the wire
    int player;
    int x, y;  // the captured Intel's new column
};
size_t msgencode(uint8_t* out, const MsgEventCapture& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventCapture& m);
// The new columns of all four objects, full map coordinates (Blue objects in x 0..127, Green
// ones in x 384..511, all in y 128..383); the encoder applies the offsets.
struct MsgEventWinningCapture {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 10;       // bytes on the wire
    int player;
    int object[4][2];  // x, y of Blue Intel, Green Intel, Blue base, Green base
};
size_t msgencode(uint8_t* out, const MsgEventWinningCapture& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventWinningCapture& m);
struct MsgEventRefill {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // bytes on the wire
};
size_t msgencode(uint8_t* out, const MsgEventRefill& m);
bool msgdecode(const uint8_t* data, size_t len, MsgEventRefill& m);

// The MSG_EVENT sub-type of a packet (bits 4..6 of byte 0), or -1 for an empty packet.
int eventsubtype(const uint8_t* data, size_t len);
// True when a capture event is the 10-byte winning form (bit 12 of the word set).
bool eventwinning(const uint8_t* data, size_t len);

// ---- MSG_SPAWN (10), server to client ---------------------------------------------------
// word: 0..3 = 10 | 4..8 player | 9..17 x | 18..25 y - 128 | 26..31 weapon
// first spawn after joining: word + name ... 0 (5 + name length); later spawns: the word alone.
struct MsgSpawn {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 4;        // the word; a first spawn's name follows it
    int player;
    int x, y;    // spawn column; y in 128..383
    int weapon;
    int named;   // 1: the name follows the word
    char name[NAMELEN];
};
size_t msgencode(uint8_t* out, const MsgSpawn& m);
bool msgdecode(const uint8_t* data, size_t len, MsgSpawn& m);
// The team a spawn column belongs to: x < 256 Blue (0), else Green (1).
int spawnteam(const MsgSpawn& m);

// ---- MSG_BLOCK (11) ---------------------------------------------------------------------
// word: 0..3 = 11 | 4..5 action | 6..14 x | 15..23 y | 24..31 z (read with sign)
// client: [word]; server: [word][builder] for a build, [word] for the other actions.
struct MsgBlockClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 4;        // bytes on the wire
    int action;
    int x, y;
    int z;  // a z byte of 128 or more decodes negative
};
size_t msgencode(uint8_t* out, const MsgBlockClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgBlockClient& m);
struct MsgBlockServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 4;        // the word alone: dig, three-block dig, blast
    static constexpr size_t build_size = 5;  // a build: the word and the builder
    int action;
    int x, y;
    int z;
    int player;  // the builder; sent for a build only
};
size_t msgencode(uint8_t* out, const MsgBlockServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgBlockServer& m);

// ---- MSG_LEAVE (12), server to client, told apart by bit 4 ------------------------------
// player left: [0x1C][player]                                        to all peers
// game state (16 bytes), to the joining player:
//   word: 0..3 = 12 | 4 = 0 | 5..9 own player | 10..15 Blue captures | 16..21 Green captures |
//         22..27 capture limit | 30 a Blue player carries the Green Intel |
//         31 a Green player carries the Blue Intel
//   bytes 4..6:   bit 30 ? [carrier][0][0] : Green Intel packed position
//   bytes 7..9:   bit 31 ? [carrier][0][0] : Blue Intel packed position
//   bytes 10..12: Blue base packed position   bytes 13..15: Green base packed position
// A packed position is the 24-bit little-endian x | y << 9 | z << 18.
struct MsgLeave {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int player;
};
size_t msgencode(uint8_t* out, const MsgLeave& m);
bool msgdecode(const uint8_t* data, size_t len, MsgLeave& m);
struct MsgGameState {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 16;       // bytes on the wire
    int player;          // the receiver's own slot
    int captures[2];     // Blue, Green, this round
    int cap_limit;
    int carrier[2];      // per team, its player carrying the enemy Intel, or -1
    int object[4][3];    // x, y, z of Blue Intel, Green Intel, Blue base, Green base;
                         // a carried Intel's position is not sent and decodes as 0, 0, 0
};
size_t msgencode(uint8_t* out, const MsgGameState& m);
bool msgdecode(const uint8_t* data, size_t len, MsgGameState& m);
// True when a MSG_LEAVE packet is the player-left form (bit 4 of byte 0 set).
bool leaveisplayer(const uint8_t* data, size_t len);

uint32_t packposition(int x, int y, int z);
void unpackposition(uint32_t packed, int& x, int& y, int& z);

// ---- MSG_KILL (13), server to client ----------------------------------------------------
// 16-bit: 0..3 = 13 | 4 a player caused it | 5..9 victim | 10..14 killer (0 without bit 4)
struct MsgKill {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 2;        // bytes on the wire
    int victim;
    int killer;  // -1: no player caused the death (fall, team or weapon change)
};
size_t msgencode(uint8_t* out, const MsgKill& m);
bool msgdecode(const uint8_t* data, size_t len, MsgKill& m);

// ---- MSG_CHAT (14), three forms ---------------------------------------------------------
// client:       [0x0E | kind << 4][text ... 0]             kind 1 everybody, 2 own team
// player chat:  [0x0E | kind << 4][sender][text ... 0]     to joined others (kind 2: team)
// server text:  [0x0E][text ... 0]                          to all peers
// Texts longer than the struct's buffer are cut when encoded and when decoded.
struct MsgChatClient {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t text_offset = 1; // bytes before the zero-terminated text
    int kind;
    char text[CHAT_TEXT + 1];
};
size_t msgencode(uint8_t* out, const MsgChatClient& m);
bool msgdecode(const uint8_t* data, size_t len, MsgChatClient& m);
struct MsgChatPlayer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t text_offset = 2; // bytes before the zero-terminated text
    int kind;
    int player;
    char text[CHAT_TEXT + 1];
};
size_t msgencode(uint8_t* out, const MsgChatPlayer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgChatPlayer& m);
// The decoder accepts kind 0 only: any other kind is player chat.
struct MsgChatServer {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t text_offset = 1; // bytes before the zero-terminated text
    char text[SERVER_TEXT + 1];
};
size_t msgencode(uint8_t* out, const MsgChatServer& m);
bool msgdecode(const uint8_t* data, size_t len, MsgChatServer& m);

// ---- MSG_MAPROW (15), server to client --------------------------------------------------
// [0x0F][512 compressed columns of one row y, x = 0..511]. Built by maprowbuild
// (joinsequence.h). The decoder checks that the payload is exactly 512 well-formed columns
// and hands out a view of it (pointing into the packet).
struct MsgMapRow {
    static constexpr Delivery delivery = DELIVERY_RELIABLE;
    static constexpr size_t size = 1;        // byte 0; the columns follow
    const uint8_t* columns;
    size_t len;  // payload bytes after byte 0
};
bool msgdecode(const uint8_t* data, size_t len, MsgMapRow& m);

// Length in bytes of the compressed column starting at col, walking its span headers, or 0
// when the column is malformed or does not end within avail bytes.
size_t columnlength(const uint8_t* col, size_t avail);
