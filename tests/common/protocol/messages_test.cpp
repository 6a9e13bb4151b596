// Wire layouts: the documented example values bit for bit, round trips of every layout, and
// every decoder refusing truncated, unterminated or mistyped packets without reading past them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/protocol/messages.h"
#include "common/protocol/objects.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <class M>
Bytes encode(const M& m) {
    // MSG_MAX has to cover the longest layout passed here. Just the n bytes written are returned,
    // so tests can compare sizes exactly.
    uint8_t buf[MSG_MAX];
    size_t n = msgencode(buf, m);
    return Bytes(buf, buf + n);
}

// Decodes from a heap copy of exactly the given bytes, so a read past the end is caught by
// AddressSanitizer.
template <class M>
bool decode(const Bytes& bytes, M& m) {
    auto copy = std::make_unique<uint8_t[]>(bytes.size() ? bytes.size() : 1);
    // Skipped for an empty packet, since data() may then be null and memcpy does not allow a null
    // pointer even for zero bytes.
    if (!bytes.empty()) memcpy(copy.get(), bytes.data(), bytes.size());
    // The copy is freed on return. A decoded MsgMapRow points into it, so after this helper its
    // columns pointer must not be read.
    return msgdecode(copy.get(), bytes.size(), m);
}

uint32_t word(const Bytes& b, size_t off = 0) {
    // Little-endian. The top byte is widened to unsigned first, because shifting a byte of 0x80 or
    // more by 24 would overflow an int. The caller must make sure four bytes exist from off.
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | uint32_t(b[off + 3]) << 24;
}

TEST(MessageExamples, BlockBuildAtTheCornerByPlayer31) {
    MsgBlockClient c{BLOCK_BUILD, 511, 511, 62};
    Bytes b = encode(c);
    ASSERT_EQ(b.size(), 4u);
    // Type 0xB fills bits 0 to 3 and the action, here 0, bits 4 and 5. The two 9-bit coordinates
    // of 511 set bits 6 to 23, and z 62 is the top byte, 0x3E.
    EXPECT_EQ(word(b), 0x3EFFFFCBu);

    MsgBlockServer s{BLOCK_BUILD, 511, 511, 62, 31};
    // The server form is the same word followed by the builder's slot, 31 = 0x1F.
    EXPECT_EQ(encode(s), (Bytes{0xCB, 0xFF, 0xFF, 0x3E, 0x1F}));
    MsgBlockServer d{};
    ASSERT_TRUE(decode(encode(s), d));
    EXPECT_EQ(d.action, BLOCK_BUILD);
    EXPECT_EQ(d.x, 511);
    EXPECT_EQ(d.y, 511);
    EXPECT_EQ(d.z, 62);
    EXPECT_EQ(d.player, 31);
}

TEST(MessageExamples, SpawnWordAndTeamFromColumn) {
    MsgSpawn m{5, 100, 200, 1, 0, ""};
    Bytes b = encode(m);
    ASSERT_EQ(b.size(), 4u);
    // Type 0xA, player 5 from bit 4, x 100 from bit 9, y from bit 18 and weapon 1 in bit 26. y
    // travels as y - 128, here 72, so eight bits cover rows 128 to 383.
    EXPECT_EQ(word(b), 0x0520C85Au);
    MsgSpawn d{};
    ASSERT_TRUE(decode(b, d));
    EXPECT_EQ(d.player, 5);
    EXPECT_EQ(d.x, 100);
    EXPECT_EQ(d.y, 200);
    EXPECT_EQ(d.weapon, 1);
    EXPECT_EQ(d.named, 0);
    // The team is not sent but worked out from x: 100 gives team 0, and 300 below gives team 1.
    EXPECT_EQ(spawnteam(d), 0);

    m.x = 300;
    ASSERT_TRUE(decode(encode(m), d));
    EXPECT_EQ(spawnteam(d), 1);
}

TEST(MessageExamples, KillByPlayerAndByFall) {
    struct Case {
        int victim, killer;
        // Bit 4 says whether there is a killer, the victim starts at bit 5 and the killer at bit
        // 10. For 3 killed by 7 that is 0xD + 0x10 + (3 << 5) + (7 << 10) = 0x1C7D. The flag keeps
        // a fall apart from a kill by slot 0, and a self-kill still names its killer.
        uint16_t value;
    } cases[] = {{3, 7, 0x1C7D}, {3, -1, 0x006D}, {9, 9, 0x253D}};
    for (const Case& c : cases) {
        Bytes b = encode(MsgKill{c.victim, c.killer});
        ASSERT_EQ(b.size(), 2u);
        EXPECT_EQ(b[0] | b[1] << 8, c.value);
        MsgKill d{};
        ASSERT_TRUE(decode(b, d));
        EXPECT_EQ(d.victim, c.victim);
        EXPECT_EQ(d.killer, c.killer);
    }
}

TEST(MessageExamples, GameStateWordAndPackedIntel) {
    MsgGameState m{};
    m.player = 2;
    m.captures[0] = 1;
    m.captures[1] = 2;
    m.cap_limit = 3;
    m.carrier[0] = m.carrier[1] = -1;
    int pos[4][3] = {{10, 130, 50}, {100, 200, 40}, {20, 140, 51}, {500, 370, 60}};
    memcpy(m.object, pos, sizeof pos);
    Bytes b = encode(m);
    ASSERT_EQ(b.size(), 16u);
    // Above type 0xC, bit 4 is clear to mark a game state. Player 2 starts at bit 5, the captures
    // 1 and 2 at bits 10 and 16, and the limit 3 at bit 22. Bits 30 and 31 stay clear because no
    // intel is carried.
    EXPECT_EQ(word(b), 0x00C2044Cu);
    // A position packs into 24 bits as x + (y << 9) + (z << 18), low byte first: 100 + (200 << 9)
    // + (40 << 18) = 0xA19064.
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 7), (Bytes{0x64, 0x90, 0xA1}));  // Green Intel

    MsgGameState d{};
    ASSERT_TRUE(decode(b, d));
    EXPECT_EQ(d.player, 2);
    EXPECT_EQ(d.captures[0], 1);
    EXPECT_EQ(d.captures[1], 2);
    EXPECT_EQ(d.cap_limit, 3);
    EXPECT_EQ(d.carrier[0], -1);
    EXPECT_EQ(d.carrier[1], -1);
    EXPECT_EQ(memcmp(d.object, pos, sizeof pos), 0);
}

TEST(MessageExamples, GameStateWithBothIntelsCarried) {
    MsgGameState m{};
    m.player = 31;
    m.cap_limit = 63;
    m.carrier[0] = 4;   // a Blue player holds the Green Intel
    m.carrier[1] = 17;  // a Green player holds the Blue Intel
    m.object[OBJ_BLUE_BASE][0] = 511;
    m.object[OBJ_BLUE_BASE][1] = 511;
    m.object[OBJ_BLUE_BASE][2] = 63;
    Bytes b = encode(m);
    EXPECT_EQ(word(b) >> 30, 3u);
    // With its carried bit set, an intel's three bytes hold the carrier's slot and two zeros
    // instead of a position. A carried intel's coordinates therefore do not reach the receiver.
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 10), (Bytes{4, 0, 0, 17, 0, 0}));
    EXPECT_EQ(Bytes(b.begin() + 10, b.begin() + 13), (Bytes{0xFF, 0xFF, 0xFF}));
    MsgGameState d{};
    ASSERT_TRUE(decode(b, d));
    EXPECT_EQ(d.carrier[0], 4);
    EXPECT_EQ(d.carrier[1], 17);
    EXPECT_EQ(d.object[OBJ_BLUE_BASE][2], 63);
}

TEST(MessageExamples, WinningCaptureWords) {
    MsgEventWinningCapture m{4, {{10, 130}, {400, 300}, {20, 140}, {500, 370}}};
    Bytes b = encode(m);
    ASSERT_EQ(b.size(), 10u);
    // The header is type 9, subtype 3 from bit 4, player 4 from bit 7 and the winning flag in bit
    // 12. Each object then takes 15 bits: seven for x and eight for y - 128. The first object, 10
    // and 130, is 10 at bit 13 and 2 at bit 20.
    EXPECT_EQ(word(b, 0), 0x00215239u);
    // Objects on the far side store x - 384: 400, 300 becomes 16 and 172, filling bits 0 to 14.
    // The third object, 20 and 140, follows from bit 15 as 20 and 12.
    EXPECT_EQ(word(b, 4), 0x030A5610u);
    EXPECT_EQ(b[8] | b[9] << 8, 0x7974);
    EXPECT_TRUE(eventwinning(b.data(), b.size()));

    MsgEventWinningCapture d{};
    ASSERT_TRUE(decode(b, d));
    EXPECT_EQ(d.player, 4);
    EXPECT_EQ(memcmp(d.object, m.object, sizeof m.object), 0);
    MsgEventCapture plain{};
    EXPECT_FALSE(decode(b, plain));  // the 4-byte form must not accept the winning one
}

TEST(MessageExamples, ChatOf120CharactersReachesOthersCutTo95) {
    std::string text = "\x1E" + std::string(120, 'k');
    Bytes packet(text.begin(), text.end());
    // The iterator range leaves out the string's own terminator, and the decoder refuses text
    // without one.
    packet.push_back(0);

    MsgChatClient in{};
    ASSERT_TRUE(decode(packet, in));
    EXPECT_EQ(in.kind, CHAT_ALL);
    // Overlong text is shortened, not refused, so the packet still decodes and the rest is
    // dropped.
    EXPECT_EQ(std::string(in.text), std::string(95, 'k'));

    MsgChatPlayer out{in.kind, 6, {}};
    // Copies the whole array including its terminator, which relies on both text fields having the
    // same size.
    memcpy(out.text, in.text, sizeof out.text);
    Bytes b = encode(out);
    // Three extra bytes: the kind and type, the sender's slot and the terminator.
    ASSERT_EQ(b.size(), 3u + 95u);
    EXPECT_EQ(b[0], 0x1E);
    EXPECT_EQ(b[1], 6);
    EXPECT_EQ(b.back(), 0);
}

// Layouts without a documented example: fixed bytes where the byte order or the packing is the
// point, decoded back.
TEST(MessageLayouts, FixedBytes) {
    MsgTeamExisting rec{9, 1, 1, 4, 0x3FF, 0x112233, "abc"};
    // The first three bytes form 0xFFE698: type 8, player 9 from bit 4, team and weapon in bits 9
    // and 10, tool 4 from bit 11 and the 10-bit score from bit 14. The colour follows low byte
    // first.
    EXPECT_EQ(encode(rec), (Bytes{0x98, 0xE6, 0xFF, 0x33, 0x22, 0x11, 'a', 'b', 'c', 0}));
    EXPECT_EQ(encode(MsgTeamJoin{1, 1, "x"}), (Bytes{0x38, 'x', 0}));
    EXPECT_EQ(encode(MsgTeamChange{1, 1}), (Bytes{0x38}));
    // Clearing the first field turns 0x38 into 0x28, which places that field in bit 4 and the
    // second one in bit 5.
    EXPECT_EQ(encode(MsgTeamChange{0, 1}), (Bytes{0x28}));
    EXPECT_EQ(encode(MsgTeamWeaponNotice{1, 12}), (Bytes{0x38, 12}));
    EXPECT_EQ(encode(MsgEventObjectHeight{3, 63}), (Bytes{0x09, 0xFF}));
    // Events carry a subtype from bit 4: 0 for an object's height, 1 intel taken, 2 dropped, 3
    // capture and 4 refill.
    EXPECT_EQ(encode(MsgEventIntelTaken{7}), (Bytes{0x19, 7}));
    EXPECT_EQ(encode(MsgEventRefill{}), (Bytes{0x49}));
    EXPECT_EQ(encode(MsgLeave{21}), (Bytes{0x1C, 21}));
    // Just the low byte of the amount is sent, so 300 arrives as 44.
    EXPECT_EQ(encode(MsgHitServer{1, 300}), (Bytes{0x14, 300 & 255}));
    for (uint8_t first : {0x04, 0x14, 0x24, 0x44, 0x84, 0xF4}) {  // any of bits 4..7 means a player
        MsgHitServer hit{};
        const uint8_t wire[] = {first, 40};
        ASSERT_TRUE(msgdecode(wire, sizeof wire, hit));
        // The cast prints a number on failure; a uint8_t would be streamed as a character.
        EXPECT_EQ(hit.byplayer, first != 0x04) << int(first);
    }
    EXPECT_EQ(encode(MsgHitClient{HIT_HEAD, 5}), (Bytes{0x24, 5}));
    EXPECT_EQ(encode(MsgToolServer{4, 2}), (Bytes{0x46, 2}));
    EXPECT_EQ(encode(MsgWalkKeysClient{1, 0, 1, 0}), (Bytes{0x52}));
    EXPECT_EQ(encode(MsgActionKeysServer{0, 1, 0, 1, 3}), (Bytes{0xA3, 3}));
    // The colour is shifted above the 4-bit type: 0xABCDEF << 4 | 7 = 0x0ABCDEF7, written low byte
    // first and followed by the player.
    EXPECT_EQ(encode(MsgColorServer{0xABCDEF, 8}), (Bytes{0xF7, 0xDE, 0xBC, 0x0A, 8}));
    EXPECT_EQ(encode(MsgChatServer{"hi"}), (Bytes{0x0E, 'h', 'i', 0}));
    EXPECT_EQ(encode(MsgGrenadeServer{2, 1.0f}), (Bytes{0x05, 2, 0x00, 0x00, 0x80, 0x3F}));
    EXPECT_EQ(encode(MsgPositionClient{{1.0f, -2.0f, 0.5f}}),
              (Bytes{0x00, 0, 0, 0x80, 0x3F, 0, 0, 0, 0xC0, 0, 0, 0, 0x3F}));

    MsgEventIntelDropped drop{31, 511, 383, 62};
    Bytes b = encode(drop);
    // y ends at bit 29, which leaves two bits free, too few for z, so z gets a fifth byte.
    EXPECT_EQ(word(b), 0x9u | 2u << 4 | 31u << 7 | 511u << 12 | 383u << 21);
    EXPECT_EQ(b[4], 62);
    MsgEventIntelDropped d{};
    ASSERT_TRUE(decode(b, d));
    EXPECT_EQ(d.x, 511);
    EXPECT_EQ(d.y, 383);
    EXPECT_EQ(d.z, 62);

    MsgEventCapture cap{3, 400, 300};
    // Bit 12 stays clear here. It is the winning flag, so x starts at bit 13, one bit later than
    // in the dropped-intel event.
    EXPECT_EQ(word(encode(cap)), 0x39u | 3u << 7 | 400u << 13 | 300u << 22);
}

// Values a receiver must see as sent, including the sign-preserving fields.
TEST(MessageLayouts, SignedFieldsReadWithSign) {
    MsgBlockClient blk{};
    ASSERT_TRUE(decode(Bytes{0xCB, 0xFF, 0xFF, 0x80}, blk));
    EXPECT_EQ(blk.z, -128);  // rejected by the server's 0..62 rule
    MsgColorClient col{};
    ASSERT_TRUE(decode(Bytes{0x07, 0x00, 0x00, 0xF0}, col));
    // The colour comes from a signed shift of the word: 0xF0000007 >> 4 keeps the sign and gives a
    // negative number. A 24-bit colour leaves the top four bits clear and so reads back positive.
    EXPECT_LT(col.color, 0);
    ASSERT_TRUE(decode(encode(MsgColorClient{0xFFFFFF}), col));
    EXPECT_EQ(col.color, 0xFFFFFF);
}

TEST(MessageLayouts, NamesAreCutTo15Characters) {
    // Built by hand, because the name field of MsgTeamJoin cannot hold the 20 characters this
    // packet needs.
    Bytes join{0x08};
    for (char c : std::string("abcdefghijklmnopqrst")) join.push_back(static_cast<uint8_t>(c));
    join.push_back(0);
    MsgTeamJoin d{};
    ASSERT_TRUE(decode(join, d));
    EXPECT_STREQ(d.name, "abcdefghijklmno");

    // Row 383 is the highest that fits: 383 - 128 = 255 fills all eight bits of y.
    MsgSpawn s{1, 300, 383, 0, 1, "abcdefghijklmno"};
    Bytes b = encode(s);
    EXPECT_EQ(b.size(), 4u + 15u + 1u);
    MsgSpawn sd{};
    ASSERT_TRUE(decode(b, sd));
    EXPECT_EQ(sd.named, 1);
    EXPECT_STREQ(sd.name, "abcdefghijklmno");
}

TEST(MessageLayouts, RemovalsAreSentWithoutBuilder) {
    for (int action : {BLOCK_DIG, BLOCK_DIG3, BLOCK_BLAST}) {
        Bytes b = encode(MsgBlockServer{action, 1, 2, 3, 9});
        ASSERT_EQ(b.size(), 4u);
        MsgBlockServer d{};
        ASSERT_TRUE(decode(b, d));
        EXPECT_EQ(d.action, action);
        // Slot 9 was passed to the encoder but left out of the packet, so the receiver gets -1
        // rather than a wrong or stale builder.
        EXPECT_EQ(d.player, -1);
    }
}

// ---- every decoder against every truncation ----------------------------------------------

struct DecodeCase {
    std::string name;
    Bytes bytes;
    std::function<bool(const Bytes&)> decode;
    size_t shortervalid = 0;  // a shorter length that is a valid layout of its own (0: none)
};

template <class M>
DecodeCase decodecase(const std::string& name, const M& m, size_t shortervalid = 0) {
    // The lambda fixes M and hides it behind one signature, so layouts of different types can
    // share a table. It decodes into a fresh object on each call, and no fields carry over between
    // attempts.
    return {name, encode(m), [](const Bytes& b) { M out{}; return decode(b, out); }, shortervalid};
}

// One well-formed row: 512 columns of one span each with x % 3 + 1 coloured voxels at the top.
Bytes maprowfixture() {
    Bytes row{MSG_MAPROW};
    for (int x = 0; x < MAP_SIZE; x++) {
        int n = x % 3 + 1;
        int top = 60 - n;
        // N = 0 again makes this the last span. At x 2, n is 3, so S is 57 and E is 59. The whole
        // row is 1 + 512 * 4 + 1023 * 4 = 6141 bytes.
        row.insert(row.end(), {0, static_cast<uint8_t>(top), static_cast<uint8_t>(top + n - 1), 0});
        for (int i = 0; i < n; i++) row.insert(row.end(), {0x10, 0x20, 0x30, 0x80});
    }
    return row;
}

std::vector<DecodeCase> decodecases() {
    std::vector<DecodeCase> cases = {
        decodecase("PositionClient", MsgPositionClient{{1, 2, 3}}),
        decodecase("PositionServer", MsgPositionServer{4, {1, 2, 3}}),
        decodecase("FacingClient", MsgFacingClient{{0, 1, 0}}),
        decodecase("FacingServer", MsgFacingServer{4, {0, 1, 0}}),
        decodecase("WalkKeysClient", MsgWalkKeysClient{1, 1, 0, 0}),
        decodecase("WalkKeysServer", MsgWalkKeysServer{1, 1, 0, 0, 3}),
        decodecase("ActionKeysClient", MsgActionKeysClient{1, 0, 1, 0}),
        decodecase("ActionKeysServer", MsgActionKeysServer{1, 0, 1, 0, 3}),
        decodecase("HitClient", MsgHitClient{1, 2}),
        decodecase("HitServer", MsgHitServer{1, 51}),
        decodecase("GrenadeClient", MsgGrenadeClient{2.5f}),
        decodecase("GrenadeServer", MsgGrenadeServer{1, 2.5f}),
        decodecase("ToolClient", MsgToolClient{2}),
        decodecase("ToolServer", MsgToolServer{2, 9}),
        decodecase("ColorClient", MsgColorClient{0x123456}),
        decodecase("ColorServer", MsgColorServer{0x123456, 9}),
        decodecase("TeamJoin", MsgTeamJoin{1, 0, "Deuce"}),
        decodecase("TeamChange", MsgTeamChange{1, 1}),
        decodecase("TeamWeaponNotice", MsgTeamWeaponNotice{1, 4}),
        decodecase("TeamExisting", MsgTeamExisting{4, 1, 0, 2, 40, 0x7F7F7F, "Bob"}),
        decodecase("EventObjectHeight", MsgEventObjectHeight{2, 40}),
        decodecase("EventIntelTaken", MsgEventIntelTaken{5}),
        decodecase("EventIntelDropped", MsgEventIntelDropped{5, 300, 200, 40}),
        decodecase("EventCapture", MsgEventCapture{5, 100, 200}),
        decodecase("EventWinningCapture",
                   MsgEventWinningCapture{4, {{10, 130}, {400, 300}, {20, 140}, {500, 370}}}),
        decodecase("EventRefill", MsgEventRefill{}),
        decodecase("Spawn", MsgSpawn{5, 100, 200, 1, 0, ""}),
        decodecase("SpawnNamed", MsgSpawn{5, 100, 200, 1, 1, "Deuce5"}, 4),
        decodecase("BlockClient", MsgBlockClient{BLOCK_DIG3, 5, 6, 7}),
        decodecase("BlockServerBuild", MsgBlockServer{BLOCK_BUILD, 5, 6, 7, 8}),
        decodecase("Leave", MsgLeave{3}),
        decodecase("GameState", MsgGameState{2, {1, 2}, 3, {-1, 5}, {}}),
        decodecase("Kill", MsgKill{3, 7}),
        decodecase("ChatClient", MsgChatClient{CHAT_TEAM, "hello"}),
        decodecase("ChatPlayer", MsgChatPlayer{CHAT_ALL, 3, "hello"}),
        decodecase("ChatServer", MsgChatServer{"Vote passed"}),
    };
    cases.push_back({"MapRow", maprowfixture(), [](const Bytes& b) { MsgMapRow m{}; return decode(b, m); }});
    return cases;
}

TEST(MessageDecoders, AcceptTheirOwnEncoding) {
    for (const DecodeCase& c : decodecases()) EXPECT_TRUE(c.decode(c.bytes)) << c.name;
}

TEST(MessageDecoders, RejectEveryTruncation) {
    for (const DecodeCase& c : decodecases()) {
        for (size_t n = 0; n < c.bytes.size(); n++) {
            // A named spawn cut to its first four bytes is accepted as a spawn without a name. The
            // check on n keeps the empty packet under test, since a shortervalid of 0 means there
            // is no such length.
            if (n == c.shortervalid && n) continue;
            EXPECT_FALSE(c.decode(Bytes(c.bytes.begin(), c.bytes.begin() + n))) << c.name << " cut to " << n;
        }
    }
}

TEST(MessageDecoders, RejectAnotherMessageType) {
    for (const DecodeCase& c : decodecases()) {
        Bytes b = c.bytes;
        // Moves the type in the low four bits to the next number and leaves the upper four alone.
        // The mask wraps type 15 to 0 instead of carrying into the flags.
        b[0] = static_cast<uint8_t>((b[0] & 0xF0) | ((b[0] + 1) & 15));
        EXPECT_FALSE(c.decode(b)) << c.name;
    }
}

TEST(MessageDecoders, RejectTextWithoutTerminator) {
    const std::set<std::string> texted = {"TeamJoin",   "TeamExisting", "SpawnNamed",
                                          "ChatClient", "ChatPlayer",   "ChatServer"};
    for (const DecodeCase& c : decodecases()) {
        // Matched by name, so a text layout added to the table must be listed above too or it is
        // silently skipped.
        if (!texted.count(c.name)) continue;
        Bytes b = c.bytes;
        ASSERT_EQ(b.back(), 0) << c.name;
        b.back() = 'z';
        EXPECT_FALSE(c.decode(b)) << c.name;
    }
}

TEST(MessageDecoders, TellLayoutsOfOneTypeApart) {
    MsgLeave leave{};
    MsgGameState state{};
    Bytes left = encode(MsgLeave{3});
    Bytes gs = encode(MsgGameState{2, {0, 0}, 3, {-1, -1}, {}});
    EXPECT_TRUE(leaveisplayer(left.data(), left.size()));
    EXPECT_FALSE(leaveisplayer(gs.data(), gs.size()));
    EXPECT_FALSE(decode(gs, leave));  // 16 bytes, but bit 4 clear
    Bytes padded = left;
    // Padded with zeros to the exact size of a game state, so only the set bit 4 is left to show
    // that it is a leave message.
    padded.resize(16);
    EXPECT_FALSE(decode(padded, state));

    Bytes refill = encode(MsgEventRefill{});
    MsgEventIntelTaken taken{};
    EXPECT_EQ(eventsubtype(refill.data(), refill.size()), EVENT_REFILL);
    // The length fits an intel-taken event, but subtype 4 is a refill, so length alone must not
    // decide.
    EXPECT_FALSE(decode(Bytes{0x49, 3}, taken));

    MsgChatServer notice{};
    // A player's chat starts with 0x1E and a server notice with 0x0E, so the kind bits have to be
    // checked as well as the type.
    EXPECT_FALSE(decode(encode(MsgChatPlayer{CHAT_ALL, 3, "hi"}), notice));
}

TEST(MapRowDecoder, RejectsMalformedColumns) {
    MsgMapRow m{};
    Bytes good = maprowfixture();
    // Calls msgdecode directly, since the pointer check below needs a view into good and not into
    // a temporary copy.
    ASSERT_TRUE(msgdecode(good.data(), good.size(), m));
    EXPECT_EQ(m.columns, good.data() + 1);  // a view into the packet
    EXPECT_EQ(m.len, good.size() - 1);

    Bytes extra = good;
    extra.insert(extra.end(), {0, 0, 0, 0});
    EXPECT_FALSE(decode(extra, m)) << "bytes after the 512th column";

    Bytes shortspan = good;
    // Index 0 is the type byte, so the first column's N, S, E and A sit at 1 to 4. N counts 4-byte
    // words including the header, and one colour needs at least 2.
    shortspan[1] = 1;  // N = 1 cannot hold the header and one colour
    EXPECT_FALSE(decode(shortspan, m));

    Bytes inverted = good;
    // This column has S = 59, so E = 40 would give a run of 40 - 59 + 1 = -18 colours. E = S - 1
    // would be an empty run.
    inverted[3] = 40;  // E below S - 1
    EXPECT_FALSE(decode(inverted, m));

    Bytes deep = good;
    // S and E move together, so the run still has one colour and the lengths still add up. Just
    // the depth check can refuse it.
    deep[2] = 64;  // a top run starting below the bottom layer
    deep[3] = 64;
    EXPECT_FALSE(decode(deep, m));
}

TEST(MapRowDecoder, ColumnLengthWalksSpans) {
    // Two spans: top run z 10..11, one bottom colour at z 19, air 20..29, last span 30..31.
    Bytes col = {4, 10, 11, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3,
                 0, 30, 31, 20, 5, 5, 5, 5, 6, 6, 6, 6};
    // The first span's N = 4 covers the header, two top colours and one bottom colour: 16 bytes.
    // The last span has N = 0 and two colours for 12 more, so the walk ends at 28. A missing byte
    // or an incomplete header gives 0.
    EXPECT_EQ(columnlength(col.data(), col.size()), col.size());
    EXPECT_EQ(columnlength(col.data(), col.size() - 1), 0u);
    EXPECT_EQ(columnlength(col.data(), 3), 0u);
}

}  // namespace
