// Encoders and decoders of the wire messages. Each pair is written next to each other with the
// layout in the shape of the code: the word is assembled from (value & mask) << shift and taken
// apart by (word >> shift) & mask, in bit order.
#include "common/protocol/messages.h"

#include "common/protocol/objects.h"

#include <bit>
#include <cstring>

namespace {

// Writes the low byte first by shifting, so the wire order doesn't depend on the host's byte order
// and p needs no alignment: 0x1234 becomes 34 12.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
// Touches exactly three bytes. The existing-player record and the packed positions rely on this,
// because another field starts right at the fourth byte.
void put24(uint8_t* p, uint32_t v) {
    put16(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}
void put32(uint8_t* p, uint32_t v) {
    put24(p, v);
    p[3] = static_cast<uint8_t>(v >> 24);
}
// Sends the raw bit pattern of the float, not a converted number: 1.0f is 0x3F800000 and goes out
// as 00 00 80 3F. NaN and infinity pass through unchanged, here and in getfloat.
void putfloat(uint8_t* p, float f) { put32(p, std::bit_cast<uint32_t>(f)); }

// The casts to uint32_t come before the shifts so that get32 can move a byte of 128 or more into
// bits 24..31 without running into the sign bit of an int.
uint32_t get16(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8; }
uint32_t get24(const uint8_t* p) { return get16(p) | uint32_t(p[2]) << 16; }
uint32_t get32(const uint8_t* p) { return get24(p) | uint32_t(p[3]) << 24; }
float getfloat(const uint8_t* p) { return std::bit_cast<float>(get32(p)); }

// value cut to width bits and moved to its place in a word
constexpr uint32_t field(int value, int shift, int width) {
    // The cast makes a negative value wrap before the mask cuts it: field(-1, 4, 4) is 0xF0, and
    // 300 in a 6-bit field becomes 44. Width must stay below 32, or the shift that builds the mask
    // is undefined.
    return (static_cast<uint32_t>(value) & ((1u << width) - 1u)) << shift;
}
constexpr int bits(uint32_t word, int shift, int width) {
    // Inverse of field for values that fit the width. The result is never negative, so a field
    // that needs a sign or an offset has to restore it in its decoder. Example: bits(0x29, 4, 3)
    // is 2.
    return static_cast<int>((word >> shift) & ((1u << width) - 1u));
}

// Writes at most maxchars characters of text and the terminating zero; returns the bytes written.
size_t puttext(uint8_t* p, const char* text, size_t maxchars) {
    // strnlen stops at maxchars, so a longer text is cut and a null text counts as empty. The room
    // needed at p is maxchars + 1 bytes: with maxchars 15, a 20-character name writes 15
    // characters and the zero and returns 16.
    size_t n = text ? strnlen(text, maxchars) : 0;
    // Skipped for an empty text because memcpy must not be given a null source, even for zero
    // bytes.
    if (n) memcpy(p, text, n);
    p[n] = 0;
    return n + 1;
}

// A text field starting at offset off: it must end with a zero inside the packet. Copies at
// most size - 1 characters into out, always zero-terminated.
bool gettext(const uint8_t* data, size_t len, size_t off, char* out, size_t size) {
    // Must come before the subtraction below: with len smaller than off, the unsigned len - off
    // would wrap to a huge search length.
    if (len <= off) return false;
    // Searches just the received bytes. Whatever follows the first zero is ignored.
    const void* end = memchr(data + off, 0, len - off);
    if (!end) return false;
    size_t n = static_cast<const uint8_t*>(end) - (data + off);
    // A text that is too long is shortened, not refused: with size 16, 20 characters decode as the
    // first 15. Size must be at least 1, since size - 1 is unsigned.
    if (n > size - 1) n = size - 1;
    memcpy(out, data + off, n);
    out[n] = 0;
    return true;
}

// The packet holds at least need bytes and is of the given type.
bool fits(const uint8_t* data, size_t len, size_t need, int type) {
    // The length test runs first, so with need of 1 or more an empty packet never has its byte 0
    // read. Need is a minimum: extra trailing bytes are accepted.
    return len >= need && (data[0] & 15) == type;
}

// MSG_EVENT of the given sub-type.
bool fitsevent(const uint8_t* data, size_t len, size_t need, int sub) {
    return fits(data, len, need, MSG_EVENT) && bits(data[0], 4, 3) == sub;
}

}  // namespace

int msgtype(const uint8_t* data, size_t len) { return len ? data[0] & 15 : -1; }

// ---- MSG_POSITION --------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgPositionClient& m) {
    out[0] = MSG_POSITION;
    // Offsets 1, 5 and 9, ending at byte 13, which is the layout's size.
    for (int i = 0; i < 3; i++) putfloat(out + 1 + 4 * i, m.pos[i]);
    return MsgPositionClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgPositionClient& m) {
    // Client and server layouts share the type number, and a 14-byte server packet also passes
    // this 13-byte minimum. The caller must therefore pick the struct by the direction of travel;
    // the check can't tell the two apart.
    if (!fits(data, len, MsgPositionClient::size, MSG_POSITION)) return false;
    for (int i = 0; i < 3; i++) m.pos[i] = getfloat(data + 1 + 4 * i);
    return true;
}

size_t msgencode(uint8_t* out, const MsgPositionServer& m) {
    out[0] = MSG_POSITION;
    // Keeps the low 8 bits. The decoder gives back 0..255, so a receiver has to check the range
    // before using it as a slot index.
    out[1] = static_cast<uint8_t>(m.player);
    // The player byte moves the floats up by one compared with the client form: offsets 2, 6 and
    // 10.
    for (int i = 0; i < 3; i++) putfloat(out + 2 + 4 * i, m.pos[i]);
    return MsgPositionServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgPositionServer& m) {
    if (!fits(data, len, MsgPositionServer::size, MSG_POSITION)) return false;
    m.player = data[1];
    for (int i = 0; i < 3; i++) m.pos[i] = getfloat(data + 2 + 4 * i);
    return true;
}

// ---- MSG_FACING ----------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgFacingClient& m) {
    out[0] = MSG_FACING;
    for (int i = 0; i < 3; i++) putfloat(out + 1 + 4 * i, m.forward[i]);
    return MsgFacingClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgFacingClient& m) {
    if (!fits(data, len, MsgFacingClient::size, MSG_FACING)) return false;
    for (int i = 0; i < 3; i++) m.forward[i] = getfloat(data + 1 + 4 * i);
    return true;
}

size_t msgencode(uint8_t* out, const MsgFacingServer& m) {
    out[0] = MSG_FACING;
    out[1] = static_cast<uint8_t>(m.player);
    for (int i = 0; i < 3; i++) putfloat(out + 2 + 4 * i, m.forward[i]);
    return MsgFacingServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgFacingServer& m) {
    if (!fits(data, len, MsgFacingServer::size, MSG_FACING)) return false;
    m.player = data[1];
    for (int i = 0; i < 3; i++) m.forward[i] = getfloat(data + 2 + 4 * i);
    return true;
}

// ---- MSG_WALKKEYS and MSG_ACTIONKEYS: four flags in bits 4..7 ------------------------------

namespace {
// Each flag is reduced to 0 or 1 before masking; without the != 0 a flag value of 2 would be cut
// to 0 and lost. Type 2 with the first and last flags set gives 2 + 16 + 128 = 0x92.
uint8_t keybyte(int type, int b4, int b5, int b6, int b7) {
    return static_cast<uint8_t>(type | field(b4 != 0, 4, 1) | field(b5 != 0, 5, 1) |
                                field(b6 != 0, 6, 1) | field(b7 != 0, 7, 1));
}
// Takes the flags in the same order as keybyte. Callers must pass their members in the same order
// to both, or keys swap meaning between sender and receiver.
void keyflags(uint8_t byte, int& b4, int& b5, int& b6, int& b7) {
    b4 = bits(byte, 4, 1);
    b5 = bits(byte, 5, 1);
    b6 = bits(byte, 6, 1);
    b7 = bits(byte, 7, 1);
}
}  // namespace

size_t msgencode(uint8_t* out, const MsgWalkKeysClient& m) {
    out[0] = keybyte(MSG_WALKKEYS, m.forward, m.back, m.left, m.right);
    return MsgWalkKeysClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgWalkKeysClient& m) {
    if (!fits(data, len, MsgWalkKeysClient::size, MSG_WALKKEYS)) return false;
    keyflags(data[0], m.forward, m.back, m.left, m.right);
    return true;
}

size_t msgencode(uint8_t* out, const MsgWalkKeysServer& m) {
    out[0] = keybyte(MSG_WALKKEYS, m.forward, m.back, m.left, m.right);
    // The flags stay in byte 0 as in the client form, so the server form differs just by this
    // appended byte.
    out[1] = static_cast<uint8_t>(m.player);
    return MsgWalkKeysServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgWalkKeysServer& m) {
    if (!fits(data, len, MsgWalkKeysServer::size, MSG_WALKKEYS)) return false;
    keyflags(data[0], m.forward, m.back, m.left, m.right);
    m.player = data[1];
    return true;
}

size_t msgencode(uint8_t* out, const MsgActionKeysClient& m) {
    // The order fire, jump, crouch, sneak fixes bits 4 to 7 and has to match the keyflags calls in
    // both decoders.
    out[0] = keybyte(MSG_ACTIONKEYS, m.fire, m.jump, m.crouch, m.sneak);
    return MsgActionKeysClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgActionKeysClient& m) {
    if (!fits(data, len, MsgActionKeysClient::size, MSG_ACTIONKEYS)) return false;
    keyflags(data[0], m.fire, m.jump, m.crouch, m.sneak);
    return true;
}

size_t msgencode(uint8_t* out, const MsgActionKeysServer& m) {
    out[0] = keybyte(MSG_ACTIONKEYS, m.fire, m.jump, m.crouch, m.sneak);
    out[1] = static_cast<uint8_t>(m.player);
    return MsgActionKeysServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgActionKeysServer& m) {
    if (!fits(data, len, MsgActionKeysServer::size, MSG_ACTIONKEYS)) return false;
    keyflags(data[0], m.fire, m.jump, m.crouch, m.sneak);
    m.player = data[1];
    return true;
}

// ---- MSG_HIT -------------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgHitClient& m) {
    // Part 2 on player 5 is sent as 0x24 0x05.
    out[0] = static_cast<uint8_t>(MSG_HIT | field(m.part, 4, 4));
    out[1] = static_cast<uint8_t>(m.player);
    return MsgHitClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgHitClient& m) {
    if (!fits(data, len, MsgHitClient::size, MSG_HIT)) return false;
    m.part = bits(data[0], 4, 4);
    m.player = data[1];
    return true;
}

size_t msgencode(uint8_t* out, const MsgHitServer& m) {
    out[0] = static_cast<uint8_t>(MSG_HIT | field(m.byplayer != 0, 4, 1));
    // Health wraps at 8 bits and decodes as 0..255, so -5 would arrive as 251.
    out[1] = static_cast<uint8_t>(m.health);
    return MsgHitServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgHitServer& m) {
    if (!fits(data, len, MsgHitServer::size, MSG_HIT)) return false;
    m.byplayer = bits(data[0], 4, 4) != 0;  // any of bits 4..7: a player did the damage
    m.health = data[1];
    return true;
}

// ---- MSG_GRENADE ---------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgGrenadeClient& m) {
    out[0] = MSG_GRENADE;
    // The float starts at an odd offset, which is fine because putfloat stores it byte by byte.
    putfloat(out + 1, m.fuse);
    return MsgGrenadeClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgGrenadeClient& m) {
    if (!fits(data, len, MsgGrenadeClient::size, MSG_GRENADE)) return false;
    m.fuse = getfloat(data + 1);
    return true;
}

size_t msgencode(uint8_t* out, const MsgGrenadeServer& m) {
    out[0] = MSG_GRENADE;
    out[1] = static_cast<uint8_t>(m.player);
    putfloat(out + 2, m.fuse);
    return MsgGrenadeServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgGrenadeServer& m) {
    // The extra player byte makes the minimum 6, so a 5-byte client grenade is refused here.
    if (!fits(data, len, MsgGrenadeServer::size, MSG_GRENADE)) return false;
    m.player = data[1];
    m.fuse = getfloat(data + 2);
    return true;
}

// ---- MSG_TOOL ------------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgToolClient& m) {
    // The tool fills the high half of the byte: tool 3 gives 0x36.
    out[0] = static_cast<uint8_t>(MSG_TOOL | field(m.tool, 4, 4));
    return MsgToolClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgToolClient& m) {
    if (!fits(data, len, MsgToolClient::size, MSG_TOOL)) return false;
    m.tool = bits(data[0], 4, 4);
    return true;
}

size_t msgencode(uint8_t* out, const MsgToolServer& m) {
    out[0] = static_cast<uint8_t>(MSG_TOOL | field(m.tool, 4, 4));
    out[1] = static_cast<uint8_t>(m.player);
    return MsgToolServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgToolServer& m) {
    if (!fits(data, len, MsgToolServer::size, MSG_TOOL)) return false;
    m.tool = bits(data[0], 4, 4);
    m.player = data[1];
    return true;
}

// ---- MSG_COLOR: colour in bits 4..27, read back with a sign-preserving shift ----------------

size_t msgencode(uint8_t* out, const MsgColorClient& m) {
    // The field is 28 bits wide so that the bits above the 24-bit colour survive too. Colour
    // 0xFF8040 gives the word 0x0FF80407, sent as 07 04 F8 0F.
    put32(out, MSG_COLOR | field(m.color, 4, 28));
    return MsgColorClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgColorClient& m) {
    if (!fits(data, len, MsgColorClient::size, MSG_COLOR)) return false;
    // The shift drops the type bits and copies the sign down: the word 0xF0000017 decodes as
    // -16777215. Using bits() here would hide the set top bits in a large positive number.
    m.color = static_cast<int32_t>(get32(data)) >> 4;
    return true;
}

size_t msgencode(uint8_t* out, const MsgColorServer& m) {
    put32(out, MSG_COLOR | field(m.color, 4, 28));
    out[4] = static_cast<uint8_t>(m.player);
    return MsgColorServer::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgColorServer& m) {
    if (!fits(data, len, MsgColorServer::size, MSG_COLOR)) return false;
    m.color = static_cast<int32_t>(get32(data)) >> 4;
    m.player = data[4];
    return true;
}

// ---- MSG_TEAM ------------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgTeamJoin& m) {
    // Team 1 with weapon 2 gives 8 + 16 + 64 = 0x58. The name starts in the next byte.
    out[0] = static_cast<uint8_t>(MSG_TEAM | field(m.team, 4, 1) | field(m.weapon, 5, 3));
    return MsgTeamJoin::text_offset + puttext(out + MsgTeamJoin::text_offset, m.name, NAMELEN - 1);
}
bool msgdecode(const uint8_t* data, size_t len, MsgTeamJoin& m) {
    // The extra 1 is the terminating zero, so the shortest join is two bytes with an empty name.
    if (!fits(data, len, MsgTeamJoin::text_offset + 1, MSG_TEAM)) return false;
    m.team = bits(data[0], 4, 1);
    m.weapon = bits(data[0], 5, 3);
    // Team and weapon are already stored when this returns false, so the struct may be used only
    // after a true result.
    return gettext(data, len, MsgTeamJoin::text_offset, m.name, NAMELEN);
}

size_t msgencode(uint8_t* out, const MsgTeamChange& m) {
    // Bit 4 selects the meaning of bits 5..7: changing to weapon 1 gives 0x38. A join for team 1
    // with weapon 1 has the same byte 0, so the caller must know which layout to expect.
    out[0] = static_cast<uint8_t>(MSG_TEAM | field(m.isweapon != 0, 4, 1) | field(m.value, 5, 3));
    return MsgTeamChange::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgTeamChange& m) {
    if (!fits(data, len, MsgTeamChange::size, MSG_TEAM)) return false;
    m.isweapon = bits(data[0], 4, 1);
    m.value = bits(data[0], 5, 3);
    return true;
}

size_t msgencode(uint8_t* out, const MsgTeamWeaponNotice& m) {
    // Bit 4 is fixed at 1, the same mark as in a weapon change; the player byte is what the notice
    // adds.
    out[0] = static_cast<uint8_t>(MSG_TEAM | field(1, 4, 1) | field(m.weapon, 5, 3));
    out[1] = static_cast<uint8_t>(m.player);
    return MsgTeamWeaponNotice::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgTeamWeaponNotice& m) {
    // Bit 4 isn't tested here, and an existing-player record also has type 8 and is longer than
    // two bytes. The caller has to separate the two before choosing this layout.
    if (!fits(data, len, MsgTeamWeaponNotice::size, MSG_TEAM)) return false;
    m.weapon = bits(data[0], 5, 3);
    m.player = data[1];
    return true;
}

size_t msgencode(uint8_t* out, const MsgTeamExisting& m) {
    // Exactly 24 bits. Player 3, team 1, weapon 0, tool 2, score 5 gives 0x15238, sent as 38 52
    // 01. The score wraps at 1024: 1025 arrives as 1 and -1 as 1023.
    put24(out, MSG_TEAM | field(m.player, 4, 5) | field(m.team, 9, 1) | field(m.weapon, 10, 1) |
                   field(m.tool, 11, 3) | field(m.score, 14, 10));
    out[3] = static_cast<uint8_t>(m.color);        // blue
    out[4] = static_cast<uint8_t>(m.color >> 8);   // green
    out[5] = static_cast<uint8_t>(m.color >> 16);  // red
    return MsgTeamExisting::text_offset + puttext(out + MsgTeamExisting::text_offset, m.name, NAMELEN - 1);
}
bool msgdecode(const uint8_t* data, size_t len, MsgTeamExisting& m) {
    if (!fits(data, len, MsgTeamExisting::text_offset + 1, MSG_TEAM)) return false;
    // Reads three bytes, not four, because byte 3 is already the blue part of the colour.
    uint32_t w = get24(data);
    m.player = bits(w, 4, 5);
    m.team = bits(w, 9, 1);
    m.weapon = bits(w, 10, 1);
    m.tool = bits(w, 11, 3);
    m.score = bits(w, 14, 10);
    // The bytes are unsigned and the top one is left out, so the colour is 0..0xFFFFFF, unlike the
    // signed one of MSG_COLOR.
    m.color = data[3] | data[4] << 8 | data[5] << 16;
    return gettext(data, len, MsgTeamExisting::text_offset, m.name, NAMELEN);
}

// ---- MSG_EVENT -----------------------------------------------------------------------------

int eventsubtype(const uint8_t* data, size_t len) { return len ? bits(data[0], 4, 3) : -1; }

bool eventwinning(const uint8_t* data, size_t len) {
    // Needs four bytes because the whole word is read. Type and sub-type aren't checked, so the
    // answer has meaning just for a packet already known to be a capture; the decoders below call
    // fitsevent first.
    return len >= 4 && bits(get32(data), 12, 1) == 1;
}

size_t msgencode(uint8_t* out, const MsgEventObjectHeight& m) {
    out[0] = MSG_EVENT | field(EVENT_OBJECT_HEIGHT, 4, 3);
    // Object 1 at z 40 gives 1 + 160 = 0xA1. A z of 64 would wrap to 0.
    out[1] = static_cast<uint8_t>(field(m.object, 0, 2) | field(m.z, 2, 6));
    return MsgEventObjectHeight::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventObjectHeight& m) {
    if (!fitsevent(data, len, MsgEventObjectHeight::size, EVENT_OBJECT_HEIGHT)) return false;
    m.object = bits(data[1], 0, 2);
    m.z = bits(data[1], 2, 6);
    return true;
}

size_t msgencode(uint8_t* out, const MsgEventIntelTaken& m) {
    out[0] = MSG_EVENT | field(EVENT_INTEL_TAKEN, 4, 3);
    out[1] = static_cast<uint8_t>(m.player);
    return MsgEventIntelTaken::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventIntelTaken& m) {
    if (!fitsevent(data, len, MsgEventIntelTaken::size, EVENT_INTEL_TAKEN)) return false;
    m.player = data[1];
    return true;
}

size_t msgencode(uint8_t* out, const MsgEventIntelDropped& m) {
    // Here x starts at bit 12, the bit a capture uses as its winning flag. The coordinates
    // therefore sit one bit lower than in a capture, and eventwinning must not be asked about this
    // sub-type.
    put32(out, MSG_EVENT | field(EVENT_INTEL_DROPPED, 4, 3) | field(m.player, 7, 5) |
                   field(m.x, 12, 9) | field(m.y, 21, 9));
    // Two bits are left in the word, too few for z, so it gets a byte of its own.
    out[4] = static_cast<uint8_t>(m.z);
    return MsgEventIntelDropped::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventIntelDropped& m) {
    if (!fitsevent(data, len, MsgEventIntelDropped::size, EVENT_INTEL_DROPPED)) return false;
    uint32_t w = get32(data);
    m.player = bits(w, 7, 5);
    m.x = bits(w, 12, 9);
    m.y = bits(w, 21, 9);
    m.z = data[4];
    return true;
}

size_t msgencode(uint8_t* out, const MsgEventCapture& m) {
    // The zero written to bit 12 marks the plain form; x and y follow above it.
    put32(out, MSG_EVENT | field(EVENT_CAPTURE, 4, 3) | field(m.player, 7, 5) | field(0, 12, 1) |
                   field(m.x, 13, 9) | field(m.y, 22, 9));
    return MsgEventCapture::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventCapture& m) {
    // Both capture forms share the sub-type, and the 10-byte one would pass the 4-byte minimum.
    // Testing the flag keeps its differently packed fields from being read as x and y.
    if (!fitsevent(data, len, MsgEventCapture::size, EVENT_CAPTURE) || eventwinning(data, len)) return false;
    uint32_t w = get32(data);
    m.player = bits(w, 7, 5);
    m.x = bits(w, 13, 9);
    m.y = bits(w, 22, 9);
    return true;
}

size_t msgencode(uint8_t* out, const MsgEventWinningCapture& m) {
    const auto& o = m.object;
    // The coordinates are stored relative to each side's area so that x fits 7 bits and y fits 8.
    // One outside its area wraps: a Blue x of 130 is sent as 2.
    put32(out, MSG_EVENT | field(EVENT_CAPTURE, 4, 3) | field(m.player, 7, 5) | field(1, 12, 1) |
                   field(o[OBJ_BLUE_INTEL][0], 13, 7) | field(o[OBJ_BLUE_INTEL][1] - 128, 20, 8));
    // Green Intel at (400, 200) is stored as 16 and 72, which makes the low 15 bits 16 + 72 * 128
    // = 9232. Bits 30 and 31 stay zero.
    put32(out + 4, field(o[OBJ_GREEN_INTEL][0] - 384, 0, 7) | field(o[OBJ_GREEN_INTEL][1] - 128, 7, 8) |
                       field(o[OBJ_BLUE_BASE][0], 15, 7) | field(o[OBJ_BLUE_BASE][1] - 128, 22, 8));
    put16(out + 8, field(o[OBJ_GREEN_BASE][0] - 384, 0, 7) | field(o[OBJ_GREEN_BASE][1] - 128, 7, 8));
    return MsgEventWinningCapture::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventWinningCapture& m) {
    if (!fitsevent(data, len, MsgEventWinningCapture::size, EVENT_CAPTURE) || !eventwinning(data, len)) return false;
    // fitsevent has confirmed all ten bytes before these three reads.
    uint32_t w0 = get32(data), w1 = get32(data + 4), h = get16(data + 8);
    auto& o = m.object;
    m.player = bits(w0, 7, 5);
    o[OBJ_BLUE_INTEL][0] = bits(w0, 13, 7);
    o[OBJ_BLUE_INTEL][1] = bits(w0, 20, 8) + 128;
    // Each offset added here must equal the one its encoder line subtracts. With 7 bits plus 384,
    // a decoded Green x falls in 384..511 whatever was received.
    o[OBJ_GREEN_INTEL][0] = bits(w1, 0, 7) + 384;
    o[OBJ_GREEN_INTEL][1] = bits(w1, 7, 8) + 128;
    o[OBJ_BLUE_BASE][0] = bits(w1, 15, 7);
    o[OBJ_BLUE_BASE][1] = bits(w1, 22, 8) + 128;
    o[OBJ_GREEN_BASE][0] = bits(h, 0, 7) + 384;
    o[OBJ_GREEN_BASE][1] = bits(h, 7, 8) + 128;
    return true;
}

size_t msgencode(uint8_t* out, const MsgEventRefill&) {
    out[0] = MSG_EVENT | field(EVENT_REFILL, 4, 3);
    return MsgEventRefill::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgEventRefill&) {
    // There is no content to store; a refill is valid as soon as its type and sub-type match.
    return fitsevent(data, len, MsgEventRefill::size, EVENT_REFILL);
}

// ---- MSG_SPAWN -----------------------------------------------------------------------------

int spawnteam(const MsgSpawn& m) { return m.x >= 256 ? 1 : 0; }

size_t msgencode(uint8_t* out, const MsgSpawn& m) {
    // Storing y - 128 lets 128..383 fit 8 bits: y 130 is sent as 2. The word is full, with weapon
    // taking the top 6 bits.
    put32(out, MSG_SPAWN | field(m.player, 4, 5) | field(m.x, 9, 9) | field(m.y - 128, 18, 8) |
                   field(m.weapon, 26, 6));
    // No bit in the word says that a name follows. The packet length is the signal, so an unnamed
    // spawn must end after four bytes.
    return m.named ? MsgSpawn::size + puttext(out + MsgSpawn::size, m.name, NAMELEN - 1) : MsgSpawn::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgSpawn& m) {
    if (!fits(data, len, MsgSpawn::size, MSG_SPAWN)) return false;
    uint32_t w = get32(data);
    m.player = bits(w, 4, 5);
    m.x = bits(w, 9, 9);
    m.y = bits(w, 18, 8) + 128;
    m.weapon = bits(w, 26, 6);
    // A fifth byte means a name is present, even when that byte is just the zero of an empty name.
    m.named = len > MsgSpawn::size;
    // Leaves an empty string for a later spawn, where gettext is never called.
    m.name[0] = 0;
    // Once extra bytes exist they must hold a terminated name, or the whole spawn is refused.
    return !m.named || gettext(data, len, MsgSpawn::size, m.name, NAMELEN);
}

// ---- MSG_BLOCK: z in the top byte, read with sign ------------------------------------------

namespace {
// Shared by the client and server forms so both use one layout. The fields fill all 32 bits, and a
// z of -1 is stored as 0xFF.
uint32_t blockword(int action, int x, int y, int z) {
    return MSG_BLOCK | field(action, 4, 2) | field(x, 6, 9) | field(y, 15, 9) | field(z, 24, 8);
}
}  // namespace

size_t msgencode(uint8_t* out, const MsgBlockClient& m) {
    put32(out, blockword(m.action, m.x, m.y, m.z));
    return MsgBlockClient::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgBlockClient& m) {
    if (!fits(data, len, MsgBlockClient::size, MSG_BLOCK)) return false;
    uint32_t w = get32(data);
    m.action = bits(w, 4, 2);
    m.x = bits(w, 6, 9);
    m.y = bits(w, 15, 9);
    // The signed shift brings z down from the top byte with its sign: 0xFF becomes -1 and 0x80
    // becomes -128. Values in -128..127 survive the round trip.
    m.z = static_cast<int32_t>(w) >> 24;
    return true;
}

size_t msgencode(uint8_t* out, const MsgBlockServer& m) {
    put32(out, blockword(m.action, m.x, m.y, m.z));
    // The message length depends on the action: a build is five bytes, the others four.
    if (m.action != BLOCK_BUILD) return MsgBlockServer::size;
    out[4] = static_cast<uint8_t>(m.player);
    return MsgBlockServer::build_size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgBlockServer& m) {
    if (!fits(data, len, MsgBlockServer::size, MSG_BLOCK)) return false;
    uint32_t w = get32(data);
    m.action = bits(w, 4, 2);
    m.x = bits(w, 6, 9);
    m.y = bits(w, 15, 9);
    m.z = static_cast<int32_t>(w) >> 24;
    // Set before the early return, so a message without a builder never reports slot 0 by
    // accident.
    m.player = -1;
    if (m.action != BLOCK_BUILD) return true;
    // The first check guaranteed just the word; a build needs its fifth byte confirmed before
    // data[4] is read.
    if (len < MsgBlockServer::build_size) return false;
    m.player = data[4];
    return true;
}

// ---- MSG_LEAVE -----------------------------------------------------------------------------

bool leaveisplayer(const uint8_t* data, size_t len) { return len && bits(data[0], 4, 1) == 1; }

// The 9 + 9 + 6 bits fill 24 exactly, so put24 loses nothing. (1, 2, 3) packs to 1 + 1024 + 786432
// = 0xC0401. A z above 63 wraps.
uint32_t packposition(int x, int y, int z) { return field(x, 0, 9) | field(y, 9, 9) | field(z, 18, 6); }

void unpackposition(uint32_t packed, int& x, int& y, int& z) {
    x = bits(packed, 0, 9);
    y = bits(packed, 9, 9);
    z = bits(packed, 18, 6);
}

size_t msgencode(uint8_t* out, const MsgLeave& m) {
    // Bit 4 set gives 0x1C and tells this form from the game state, which has the same type with
    // bit 4 clear.
    out[0] = MSG_LEAVE | field(1, 4, 1);
    out[1] = static_cast<uint8_t>(m.player);
    return MsgLeave::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgLeave& m) {
    // A 16-byte game state would satisfy the type and length tests, so the bit 4 test is what
    // keeps it out.
    if (!fits(data, len, MsgLeave::size, MSG_LEAVE) || !leaveisplayer(data, len)) return false;
    m.player = data[1];
    return true;
}

namespace {
// Bytes 4..6 and 7..9 of the game state: the carrier of an Intel, or its position.
void putintel(uint8_t* p, int carrier, const int* pos) {
    // The three bytes don't say which of the two contents they hold. The encoder's bits 30 and 31
    // must use the same carrier >= 0 test, or the receiver would read a slot number as a position.
    put24(p, carrier >= 0 ? field(carrier, 0, 8) : packposition(pos[0], pos[1], pos[2]));
}
void getintel(const uint8_t* p, bool carried, int& carrier, int* pos) {
    carrier = carried ? p[0] : -1;
    // Clears the position so that a carried Intel doesn't keep coordinates from an earlier use of
    // the struct.
    if (carried) pos[0] = pos[1] = pos[2] = 0;
    else unpackposition(get24(p), pos[0], pos[1], pos[2]);
}
}  // namespace

size_t msgencode(uint8_t* out, const MsgGameState& m) {
    // Each capture count and the limit have 6 bits, so 64 would be sent as 0. Bits 4, 28 and 29
    // are written as zero, bit 4 being the one that marks this form.
    put32(out, MSG_LEAVE | field(0, 4, 1) | field(m.player, 5, 5) | field(m.captures[0], 10, 6) |
                   field(m.captures[1], 16, 6) | field(m.cap_limit, 22, 6) | field(0, 28, 2) |
                   field(m.carrier[0] >= 0, 30, 1) | field(m.carrier[1] >= 0, 31, 1));
    // Carriers are indexed by the carrying team but positions by the Intel's owner, so carrier 0
    // goes with the Green Intel and carrier 1 with the Blue one. The decoder repeats this
    // crossing, and both sides must change together.
    putintel(out + 4, m.carrier[0], m.object[OBJ_GREEN_INTEL]);
    putintel(out + 7, m.carrier[1], m.object[OBJ_BLUE_INTEL]);
    const int* bb = m.object[OBJ_BLUE_BASE];
    const int* gb = m.object[OBJ_GREEN_BASE];
    put24(out + 10, packposition(bb[0], bb[1], bb[2]));
    put24(out + 13, packposition(gb[0], gb[1], gb[2]));
    return MsgGameState::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgGameState& m) {
    if (!fits(data, len, MsgGameState::size, MSG_LEAVE) || leaveisplayer(data, len)) return false;
    uint32_t w = get32(data);
    m.player = bits(w, 5, 5);
    m.captures[0] = bits(w, 10, 6);
    m.captures[1] = bits(w, 16, 6);
    m.cap_limit = bits(w, 22, 6);
    // Bit 30 is read from the word first because it decides how bytes 4..6 are understood; bit 31
    // does the same for bytes 7..9.
    getintel(data + 4, bits(w, 30, 1), m.carrier[0], m.object[OBJ_GREEN_INTEL]);
    getintel(data + 7, bits(w, 31, 1), m.carrier[1], m.object[OBJ_BLUE_INTEL]);
    int* bb = m.object[OBJ_BLUE_BASE];
    int* gb = m.object[OBJ_GREEN_BASE];
    unpackposition(get24(data + 10), bb[0], bb[1], bb[2]);
    unpackposition(get24(data + 13), gb[0], gb[1], gb[2]);
    return true;
}

// ---- MSG_KILL ------------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgKill& m) {
    bool byplayer = m.killer >= 0;
    // Victim 4 killed by player 2 gives 13 + 16 + 128 + 2048 = 0x89D, sent as 9D 08. Without a
    // killer the field is set to 0, since masking -1 would leave 31.
    put16(out, MSG_KILL | field(byplayer, 4, 1) | field(m.victim, 5, 5) |
                   field(byplayer ? m.killer : 0, 10, 5) | field(0, 15, 1));
    return MsgKill::size;
}
bool msgdecode(const uint8_t* data, size_t len, MsgKill& m) {
    if (!fits(data, len, MsgKill::size, MSG_KILL)) return false;
    uint32_t v = get16(data);
    m.victim = bits(v, 5, 5);
    // Slot 0 is a possible killer, so bit 4, not the killer field, decides between a player and
    // -1.
    m.killer = bits(v, 4, 1) ? bits(v, 10, 5) : -1;
    return true;
}

// ---- MSG_CHAT ------------------------------------------------------------------------------

size_t msgencode(uint8_t* out, const MsgChatClient& m) {
    out[0] = static_cast<uint8_t>(MSG_CHAT | field(m.kind, 4, 4));
    // Cuts the text at 95 characters, which with the zero fills a receiver's 96-byte buffer
    // exactly.
    return MsgChatClient::text_offset + puttext(out + MsgChatClient::text_offset, m.text, CHAT_TEXT);
}
bool msgdecode(const uint8_t* data, size_t len, MsgChatClient& m) {
    if (!fits(data, len, MsgChatClient::text_offset + 1, MSG_CHAT)) return false;
    m.kind = bits(data[0], 4, 4);
    return gettext(data, len, MsgChatClient::text_offset, m.text, sizeof m.text);
}

size_t msgencode(uint8_t* out, const MsgChatPlayer& m) {
    out[0] = static_cast<uint8_t>(MSG_CHAT | field(m.kind, 4, 4));
    out[1] = static_cast<uint8_t>(m.player);
    return MsgChatPlayer::text_offset + puttext(out + MsgChatPlayer::text_offset, m.text, CHAT_TEXT);
}
bool msgdecode(const uint8_t* data, size_t len, MsgChatPlayer& m) {
    // The minimum is three bytes: kind, sender and the zero of an empty text.
    if (!fits(data, len, MsgChatPlayer::text_offset + 1, MSG_CHAT)) return false;
    m.kind = bits(data[0], 4, 4);
    m.player = data[1];
    return gettext(data, len, MsgChatPlayer::text_offset, m.text, sizeof m.text);
}

size_t msgencode(uint8_t* out, const MsgChatServer& m) {
    out[0] = MSG_CHAT | field(CHAT_SERVER, 4, 4);
    return MsgChatServer::text_offset + puttext(out + MsgChatServer::text_offset, m.text, SERVER_TEXT);
}
bool msgdecode(const uint8_t* data, size_t len, MsgChatServer& m) {
    // The kind has to be tested because player chat has the same type: its sender byte would
    // otherwise become the first character of the text.
    if (!fits(data, len, MsgChatServer::text_offset + 1, MSG_CHAT) || bits(data[0], 4, 4) != CHAT_SERVER) return false;
    return gettext(data, len, MsgChatServer::text_offset, m.text, sizeof m.text);
}

// ---- MSG_MAPROW ----------------------------------------------------------------------------

size_t columnlength(const uint8_t* col, size_t avail) {
    size_t off = 0;
    for (;;) {
        // The avail < 4 test comes first because avail - 4 would wrap for a shorter rest. Together
        // they make sure a whole 4-byte header is present before it is read.
        if (avail < 4 || off > avail - 4) return 0;
        const uint8_t* span = col + off;
        // n is the span's length in 4-byte words including its header, with 0 marking the last
        // span; s and e are the first and last z of its top colour run.
        int n = span[0], s = span[1], e = span[2];
        int toprun = e - s + 1;
        // A run of 0 is allowed, when e is s - 1, and means no top colours. Anything below that,
        // or a depth past the map, makes the column malformed.
        if (toprun < 0 || s > MAP_DEPTH - 1 || e > MAP_DEPTH - 1) return 0;
        if (n == 0) {
            // The last span carries no length, so its end is worked out from the run: s 10 and e
            // 12 give three colours, 3 * 4 + 4 = 16 bytes.
            size_t end = off + static_cast<size_t>(toprun) * 4 + 4;
            return end <= avail ? end : 0;
        }
        // A span must have room for its header and top run; further words may follow. This also
        // rejects an n below 1, so off grows on each pass and the loop ends.
        if (n < 1 + toprun) return 0;
        // This may step past avail; the test at the top of the loop catches that before the next
        // header is read.
        off += static_cast<size_t>(n) * 4;
    }
}

bool msgdecode(const uint8_t* data, size_t len, MsgMapRow& m) {
    if (!fits(data, len, MsgMapRow::size, MSG_MAPROW)) return false;
    size_t off = 1;
    for (int x = 0; x < MAP_SIZE; x++) {
        // The limit passed is what remains of the packet, so no column can claim bytes beyond it.
        // A well-formed column takes at least 4 bytes, which leaves 0 free to mean failure.
        size_t n = columnlength(data + off, len - off);
        if (!n) return false;
        off += n;
    }
    // Unlike the fixed layouts, a map row must match its length exactly; bytes left after the last
    // column make it invalid.
    if (off != len) return false;
    // No copy is made, so the packet must stay alive for as long as m.columns is used.
    m.columns = data + 1;
    m.len = len - 1;
    return true;
}
