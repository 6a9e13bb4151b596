// Removal, kicks and the kick vote.
#include "server/removal.h"
#include "serverfixture.h"

using Votes = ServerFixture;

TEST(VoteNeeds, TwoFifthsOfTheSlotsInUseButAtLeastTwo) {
    // Two fifths are rounded down, then raised to 2 if smaller: 8 slots give 3.2, so 3, and 32
    // give 12.8, so 12, while 1 and 4 fall back to 2.
    const int cases[][2] = {{1, 2}, {4, 2}, {5, 2}, {8, 3}, {10, 4}, {32, 12}};
    for (const auto& c : cases) EXPECT_EQ(votesneeded(c[0]), c[1]) << c[0] << " players";
}

static std::vector<uint8_t> chat(const char* text) {
    // Two bytes more than the text: one for the type byte in front and one for the terminating
    // zero, which the copy below includes.
    std::vector<uint8_t> m(strlen(text) + 2);
    m[0] = 0x1E;
    memcpy(m.data() + 1, text, strlen(text) + 1);
    return m;
}

TEST_F(Votes, VotesCountOnceAndKickWhenEnough) {
    for (int p = 0; p < 8; p++) join(p, p & 1);
    send(0, chat("/votekick 7"));
    EXPECT_EQ(s->vote_target, 7);
    EXPECT_EQ(texts(3).back(), "Votecast against bot Chat /y for yes");
    // Eight players need 3 votes. Starting the vote casts none, so this is the first, and the
    // repeat from the same slot leaves 2 to go.
    send(1, chat("/y"));
    send(1, chat("/y"));
    EXPECT_EQ(texts(3).back(), "Need 2 more votes");
    EXPECT_EQ(s->vote_count, 1);
    send(2, chat("/yes"));
    EXPECT_EQ(texts(3).back(), "Need 1 more votes");
    send(7, chat("/y"));  // the target may vote too
    EXPECT_FALSE(s->players[7].ingame);
    EXPECT_EQ(s->vote_target, -1);
    EXPECT_EQ(texts(3).back(), "bot kicked");
    EXPECT_EQ(last(3, MSG_LEAVE)->bytes, (std::vector<uint8_t>{0x1C, 7}));
}

TEST_F(Votes, AVoteExpiresAfterThirtySecondsAndANewOneMayStart) {
    join(0, 0);
    join(1, 1);
    send(0, chat("/votekick 1"));
    // The limit is exclusive: a vote begun at 1000 is still open at 1030 and is cleared at 1031.
    s->now += 30;
    voteexpire(*s);
    EXPECT_EQ(s->vote_target, 1);
    s->now += 1;
    voteexpire(*s);
    EXPECT_EQ(s->vote_target, -1);
    EXPECT_EQ(texts(0).back(), "Votecast Over");
    send(1, chat("/votekick 0"));
    EXPECT_EQ(s->vote_target, 0);
}

TEST_F(Votes, WhileAVoteRunsOtherCommandsAreIgnored) {
    join(0, 0);
    join(1, 1);
    join(2, 1);
    send(0, chat("/votekick 1"));
    send(2, chat("/votekick 2"));
    EXPECT_EQ(s->vote_target, 1);
}

TEST_F(Votes, KickingAPlayerWhoNeverJoinedSendsNoLeave) {
    join(0, 0);
    // Opened but not joined: the slot already counts in player_count, yet the others were never
    // told of a player to remove.
    slotopen(*s, 1, nullptr);
    sent.clear();
    removeplayer(*s, 1, true);
    EXPECT_EQ(count(0, MSG_LEAVE), 0);
    EXPECT_EQ(s->player_count, 1);
    removeplayer(*s, 1, true);  // a second removal is harmless
    EXPECT_EQ(s->player_count, 1);
}

TEST_F(Votes, ACarrierWhoLeavesDropsTheIntelAndThePrintShowsTheTypedLine) {
    join(0, 0);
    // The index is the carrier's team and the value its slot; -1 means nobody carries.
    s->objects.intel_carrier[0] = 0;
    strcpy(s->console_line, "kick");
    s->console_len = 4;
    removeplayer(*s, 0, false);
    EXPECT_EQ(s->objects.intel_carrier[0], -1);
    EXPECT_NE(console().find("\nPlayer 0 disconnected\nkick"), std::string::npos);
}
