// The download in process: map rows, existing players and the game state from a server-side
// map, the joining state after it, and downloads that are malformed or too large.
#include "client/game/download.h"
#include "client/game/draw.h"
#include "client/game/startup.h"
#include "client/render/renderer.h"
#include "common/protocol/joinsequence.h"
#include "fixture.h"
#include "soundrecorder.h"

namespace {

// Plays a map download into a client game without a network: a server-side world is cut into row
// messages, which go straight to downloadmessage, followed by player records and the game state.
// This function is the bridge, handing the row builder the stored bytes and length of one source
// column. In these tests downloadmessage returns 0 while more is expected, 1 once the state has
// arrived and -1 when the data is refused; downloadfinish then builds the map and opens the team
// screen. The order matters: rows, state, finish.
bool columnof(const void* ctx, int x, int y, const uint8_t*& bytes, size_t& len) {
    const VoxelMap& m = *static_cast<const VoxelMap*>(ctx);
    bytes = colptr(m, x, y);
    len = size_t(colbytes(bytes));
    return true;
}

class DownloadTest : public ClientTest {
protected:
    // The base fixture leaves a joined player on a finished map. This takes that back, emptying
    // the player slots, the map and the local slot, so that whatever a test finds there came from
    // the download.
    void SetUp() override {
        ClientTest::SetUp();
        source = worldcreate(&rand);
        std::vector<uint8_t> heights(MAP_SIZE * MAP_SIZE, 30);
        // A single column at (256, 511) is higher than the rest, at level 20 instead of 30, so the
        // starting camera height shows which column it was measured from.
        heights[511 * MAP_SIZE + 256] = 20;
        mapfromheights(*source, heights.data(), 0x405060);
        for (Player& p : g->players) p.ingame = 0;
        mapclear(g->world->map);
        g->local = -1;
    }
    // Sends the first `count` rows in order, stopping at the first result other than 0, and
    // returns that result.
    int rows(int count) {
        auto buf = std::make_unique<MapRowBuffer>();
        // columnof casts the context back to a VoxelMap, so this must be the address of the map,
        // not of the World around it.
        ColumnSource src{&source->map, columnof};
        int r = 0;
        for (int y = 0; y < count && r == 0; y++) {
            size_t n = maprowbuild(*buf, y, src);
            r = downloadmessage(*g, buf->data, n, packets);
        }
        return r;
    }
    // worldcreate is given this member's address, so it stands before `source`: members are
    // destroyed in reverse order, and it outlives the world.
    GameRand rand;
    std::unique_ptr<World> source;
    // Counts map rows only: 512 after a whole map, and still 0 after records, notices and a state
    // without rows.
    int packets = 0;
};

TEST_F(DownloadTest, RowsPlayersAndStateBuildTheMapAndOpenTheTeamScreen) {
    ASSERT_EQ(rows(512), 0);
    EXPECT_EQ(packets, 512);
    Player other{};
    playerinit(other, 4, 1, 1, TOOL_SPADE, 0x112233, 7, "Old", nullptr);
    Packet record = encode(existingplayer(other));
    EXPECT_EQ(downloadmessage(*g, record.data(), record.size(), packets), 0);
    ObjectTable objects;
    objects.pos[OBJ_BLUE_INTEL][0] = 10;
    objects.pos[OBJ_BLUE_INTEL][1] = 200;
    objects.pos[OBJ_BLUE_INTEL][2] = 30;
    // The index is the carrier's team, not that of the Intel: entry 1 names the Green player who
    // holds the Blue Intel.
    objects.intel_carrier[1] = 4;  // the Green player 4 carries the Blue Intel
    objects.team_score[0] = 2;
    objects.cap_limit = 5;
    Packet state = encode(gamestate(2, objects));
    EXPECT_EQ(downloadmessage(*g, state.data(), state.size(), packets), 1);
    const char* error = nullptr;
    ASSERT_EQ(downloadfinish(*g, &error), 1);

    EXPECT_EQ(g->local, 2);
    EXPECT_EQ(g->captures[0], 2);
    EXPECT_EQ(g->cap_limit, 5);
    EXPECT_EQ(g->players[4].ingame, 1);
    EXPECT_STREQ(g->players[4].name, "Old");
    EXPECT_EQ(g->players[4].score, 7);
    EXPECT_EQ(g->players[4].color, 0x112233);
    EXPECT_EQ(g->players[4].has_intel, 1);
    EXPECT_EQ(g->objects[OBJ_BLUE_INTEL].kind, OBJ_CARRIED);
    EXPECT_EQ(coltop(g->world->map, 100, 100), 30);
    const Player& me = g->players[2];
    EXPECT_FLOAT_EQ(me.eye[1], 511);
    // The camera starts 16 levels above the raised column: 20 - 16 = 4. Any other column would
    // give 30 - 16 = 14.
    EXPECT_FLOAT_EQ(me.eye[2], 20 - 16);
    EXPECT_EQ(me.team, -1);
    EXPECT_EQ(me.alive, 0);
    EXPECT_EQ(g->joining, 1);
    EXPECT_EQ(g->teamscreen, 1);
    EXPECT_FLOAT_EQ(g->nextpositionsend, 1.0f);
    EXPECT_FLOAT_EQ(g->nextfacingsend, 0.1f);
}

TEST_F(DownloadTest, AMapCutShortIsRefusedBeforeItIsBuilt) {
    ASSERT_EQ(rows(300), 0);
    Packet state = encode(gamestate(0, ObjectTable{}));
    // The state message is accepted even though 212 of the 512 rows are absent; the refusal comes
    // from downloadfinish, which also has to supply an error text.
    EXPECT_EQ(downloadmessage(*g, state.data(), state.size(), packets), 1);
    const char* error = nullptr;
    EXPECT_EQ(downloadfinish(*g, &error), 0);
    EXPECT_NE(error, nullptr);
}

TEST_F(DownloadTest, DataBeyondTheColumnPoolEndsTheDownload) {
    std::vector<uint8_t> row(1 + 4096 * 1024, 0);
    row[0] = 0x0F;
    int r = 0;
    // Five messages of 4 MiB after the type byte would make 20 MiB. The loop ends at the first
    // refusal, and the loaded size must not have passed the limit by then.
    for (int i = 0; i < 5 && r == 0; i++) r = downloadmessage(*g, row.data(), row.size(), packets);
    EXPECT_EQ(r, -1);
    EXPECT_LE(g->world->map.loaded, MAP_DATA_MAX);
}

// The progress screen over whatever the frame held: one line pixel per chunk from
// (xres / 2 - 256, yres / 2), and the white text at (xres / 2 - 72, yres / 2 - 10).
TEST_F(DownloadTest, ProgressScreenDrawsOnePixelPerChunkAndTheTextOverTheFrame) {
    ASSERT_EQ(rendererstart(*g, CPU_REQUIRED | CPU_SSE), 0);
    constexpr uint32_t OLD = 0x00123456;
    std::vector<uint32_t> frame(size_t(g->xres) * size_t(g->yres));
    // Compares the colour bits only, so the top byte of a pixel may hold anything.
    auto at = [&](int x, int y) { return frame[size_t(y) * size_t(g->xres) + size_t(x)] & 0xFFFFFF; };
    struct Case { int packets, first, last; };
    // Both ends of the line are drawn: 100 chunks cover x 144 to 244, which is 101 pixels. With no
    // chunks, last lies before first and no pixel is expected.
    for (const Case c : {Case{0, 0, -1}, Case{100, 144, 244}, Case{512, 144, 656}}) {
        std::fill(frame.begin(), frame.end(), OLD);
        drawprogress(*g, reinterpret_cast<uint8_t*>(frame.data()), g->xres * 4, c.packets);
        int line = 0, white = 0, changed = 0;
        for (int y = 0; y < g->yres; y++)
            for (int x = 0; x < g->xres; x++) {
                if (at(x, y) == OLD) continue;
                changed++;
                bool online = y == 300 && x >= c.first && x <= c.last;
                // The text box starts at 400 - 72 = 328 and 300 - 10 = 290. It ends above y 300,
                // so no pixel can count as both line and text.
                bool intext = x >= 328 && x < 328 + 29 * 6 && y >= 290 && y < 298;
                line += online && at(x, y) == (LINE_COLOR & 0xFFFFFF);
                white += intext && at(x, y) == 0xFFFFFF;
                EXPECT_TRUE(online || intext) << c.packets << ": pixel at " << x << "," << y;
            }
        EXPECT_EQ(line, c.last - c.first + 1) << c.packets;
        EXPECT_GT(white, 100) << c.packets;
        // Equal only if every changed pixel has exactly the line colour or white, which rules out
        // blended edges or a filled background.
        EXPECT_EQ(changed, line + white) << c.packets;
    }
}

TEST_F(DownloadTest, FinishingPlaysTheIntroAtFullVolume) {
    SoundRecorder rec({"wav/intro.wav"});
    ASSERT_TRUE(rec.start());
    g->sound = &rec.sound;
    ASSERT_EQ(rows(512), 0);
    Packet state = encode(gamestate(0, ObjectTable{}));
    ASSERT_EQ(downloadmessage(*g, state.data(), state.size(), packets), 1);
    const char* error = nullptr;
    ASSERT_EQ(downloadfinish(*g, &error), 1);
    std::vector<Heard> heard = rec.heard();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].file, "wav/intro.wav");
    // The value for full volume is 0, not a maximum.
    EXPECT_EQ(heard[0].volume, 0);
    EXPECT_EQ(heard[0].positional, 0);
    // The recorder is local to this test while the game lives on until the fixture is destroyed,
    // so the pointer is cleared before it dangles.
    g->sound = nullptr;
}

// Besides rows, records and the state, only a player leaving and a weapon change count during
// the download.
TEST_F(DownloadTest, OtherMessagesDuringTheDownload) {
    Player old{};
    playerinit(old, 4, 0, 1, TOOL_WEAPON, 0x112233, 7, "Old", nullptr);
    Packet record = encode(existingplayer(old));
    ASSERT_EQ(downloadmessage(*g, record.data(), record.size(), packets), 0);
    ASSERT_EQ(g->players[4].ingame, 1);
    const Packet ignored[] = {
        encode(MsgPositionServer{4, {1, 2, 3}}), encode(MsgChatServer{"hello"}),
        encode(MsgKill{4, -1}), encode(MsgBlockServer{BLOCK_DIG, 1, 1, 1, 0}), encode(MsgEventRefill{}),
    };
    for (const Packet& m : ignored) EXPECT_EQ(downloadmessage(*g, m.data(), m.size(), packets), 0);
    // One trace for each message that could leave one: the chat adds no feed line, the kill leaves
    // player 4 alive, and the position would have put x at 1.
    EXPECT_STREQ(g->feed[0].text, "");
    EXPECT_EQ(g->players[4].alive, 1);
    EXPECT_FLOAT_EQ(g->players[4].pos[0], 256);

    // Player 4 changes weapon; bits 4..8 of the notice read 3, a slot not in game.
    Packet notice = encode(MsgTeamWeaponNotice{1, 4});
    EXPECT_EQ(downloadmessage(*g, notice.data(), notice.size(), packets), 0);
    EXPECT_EQ(g->players[4].weapon, 1);
    EXPECT_STREQ(g->players[4].name, "Old");
    EXPECT_EQ(g->players[3].ingame, 0);

    Packet left = encode(MsgLeave{4});
    EXPECT_EQ(downloadmessage(*g, left.data(), left.size(), packets), 0);
    EXPECT_EQ(g->players[4].ingame, 0);
    EXPECT_EQ(packets, 0);
    EXPECT_EQ(g->local, -1);

    ObjectTable objects;
    objects.intel_carrier[0] = 6;  // a Blue player carries the Green Intel
    Packet state = encode(gamestate(1, objects));
    EXPECT_EQ(downloadmessage(*g, state.data(), state.size(), packets), 1);
    // Slot 6 was never announced by a record, yet the state message marks it as carrier at once,
    // before any downloadfinish.
    EXPECT_EQ(g->players[6].has_intel, 1);
    EXPECT_EQ(g->objects[OBJ_GREEN_INTEL].kind, OBJ_CARRIED);
    EXPECT_EQ(g->objects[OBJ_BLUE_INTEL].kind, OBJ_RESTING);
}

}  // namespace
