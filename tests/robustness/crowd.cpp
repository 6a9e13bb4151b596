// The crowd of mixed-behaviour bots.
#include "crowd.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

// Runs a set of bots that share one random source, one clock and one member list. Each join runs
// on a helper thread while the calling thread keeps servicing the bots already in the list.
// crowdstep moves the clock on and decides from it who changes behaviour, leaves or returns. For a
// map comparison the crowd is first made quiet, so that changes still under way reach each bot
// before digests are taken.
constexpr BotBehaviour MIX[] = {BOT_WALK, BOT_BUILD, BOT_DIG, BOT_SHOOT, BOT_GRENADE, BOT_CHAT};
constexpr int MIXES = sizeof MIX / sizeof MIX[0];
constexpr float SWITCH_EVERY = 6.0f;   // seconds between behaviour changes, plus up to 4
constexpr float LEAVE_EVERY = 15.0f;   // seconds a rejoiner stays, plus up to 10

// Scales one draw so that 32767 gives the whole span: with span 4, a draw of 16384 gives about 2
// seconds.
float randspan(Crowd& c, float span) { return span * static_cast<float>(gamerand(c.rand)) / 32767.0f; }

void setbehaviour(Bot& b, BotBehaviour k) {
    b.behaviour = k;
    b.step = 0;
    b.next_action = 0.0f;
}

// A new behaviour, and sometimes a weapon or team change as a player would make in a menu.
void switchbehaviour(Crowd& c, CrowdMember& m) {
    Bot& b = *m.bot;
    setbehaviour(b, MIX[gamerand(c.rand) % MIXES]);
    c.switches++;
    int roll = gamerand(c.rand) % 10;
    // Rolls 0 and 1 of ten send a change, the other eight none. The test of self comes first
    // because the team case uses it as an index; 1 - (team & 1) turns team 0 into 1 and 1 into 0.
    if (roll == 0 && b.self >= 0) botsend(b, MsgTeamChange{1, gamerand(c.rand) & 1});
    else if (roll == 1 && b.self >= 0) botsend(b, MsgTeamChange{0, 1 - (b.players[b.self].team & 1)});
}

}  // namespace

// Runs on the helper thread, so it only reads crowd settings that the servicing loop leaves alone.
// The caller owns the bot.
std::unique_ptr<Bot> crowdjoinone(const Crowd& c, int index) {
    int waitms = c.waitms;
    auto b = botcreate(true);
    b->bindhost = c.bindhost;
    if (!botconnect(*b, c.host.c_str(), c.port, c.digest, waitms)) return nullptr;
    if (botdownload(*b, waitms) != 1) {
        botdisconnect(*b, 0);
        return nullptr;
    }
    char name[NAMELEN];
    snprintf(name, sizeof name, "crowd%d", index);
    botjoin(*b, index & 1, index % 2, name);
    return b;
}

// Joins one bot on a thread of its own while the bots in play keep being serviced, as their
// own programs would be: a download can take seconds, longer than ENet waits for answers.
static std::unique_ptr<Bot> joinwhileserving(Crowd& c, int index) {
    std::unique_ptr<Bot> b;
    std::atomic<bool> done{false};
    std::thread joiner([&] {
        b = crowdjoinone(c, index);
        done = true;
    });
    // Only services: behaviours and crowd time stand still during a join. The result is read after
    // join(), when the thread can no longer write it.
    while (!done) {
        for (CrowdMember& o : c.members)
            if (o.bot) botservice(*o.bot);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    joiner.join();
    return b;
}

int crowdstart(Crowd& c, int n, int rejoinevery) {
    int joined = 0;
    for (int i = 0; i < n; i++) {
        CrowdMember m;
        // A failed join adds no member, so the next attempt gets the same index and name.
        m.index = static_cast<int>(c.members.size());
        // With rejoinevery 4, members 3, 7 and 11 are rejoiners.
        m.rejoiner = rejoinevery > 0 && m.index % rejoinevery == rejoinevery - 1;
        m.bot = joinwhileserving(c, m.index);
        if (!m.bot) {
            c.failed_joins++;
            continue;
        }
        setbehaviour(*m.bot, MIX[m.index % MIXES]);
        m.next_switch = SWITCH_EVERY + randspan(c, 4.0f);
        m.next_leave = LEAVE_EVERY + randspan(c, 10.0f);
        c.members.push_back(std::move(m));
        joined++;
    }
    return joined;
}

void crowdstep(Crowd& c, float dt) {
    c.time += dt;
    for (CrowdMember& m : c.members) {
        // While a member is away, next_leave holds the time of its return.
        if (!m.bot) {
            // A rejoiner that is away comes back as a new connection.
            if (c.time < m.next_leave) continue;
            m.bot = joinwhileserving(c, m.index);
            // Set before the result is checked, so a failed return also waits 15 to 25 seconds
            // before the next try.
            m.next_leave = c.time + LEAVE_EVERY + randspan(c, 10.0f);
            if (!m.bot) {
                c.failed_joins++;
                continue;
            }
            m.rejoined = true;
            c.rejoins++;
            setbehaviour(*m.bot, MIX[m.index % MIXES]);
            continue;
        }
        Bot& b = *m.bot;
        botservice(b);
        // A dropped bot keeps its place but is no longer stepped, and crowdconnected leaves it
        // out.
        if (b.disconnected) continue;
        botstep(b, dt);
        if (c.time >= m.next_switch) {
            switchbehaviour(c, m);
            m.next_switch = c.time + SWITCH_EVERY + randspan(c, 4.0f);
        }
        if (m.rejoiner && c.time >= m.next_leave) {
            botdisconnect(b, 300);
            // The empty pointer marks the member as away, here for 1 to 3 seconds.
            m.bot.reset();
            c.leaves++;
            m.next_leave = c.time + 1.0f + randspan(c, 2.0f);
        }
    }
}

// Avoids crowdstep, which could give a bot a new behaviour and so new map changes.
void crowdquiet(Crowd& c, int ms) {
    for (CrowdMember& m : c.members)
        if (m.bot) setbehaviour(*m.bot, BOT_IDLE);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        for (CrowdMember& m : c.members)
            if (m.bot) botservice(*m.bot);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int crowdconnected(const Crowd& c) {
    int n = 0;
    for (const CrowdMember& m : c.members) n += m.bot && !m.bot->disconnected;
    return n;
}

int crowdmapsagree(Crowd& c, std::string& report) {
    auto fresh = botcreate(true);
    fresh->bindhost = c.bindhost;
    if (!botconnect(*fresh, c.host.c_str(), c.port, c.digest, c.waitms) || botdownload(*fresh, c.waitms) != 1) {
        report += "fresh bot: download failed\n";
        return -1;
    }
    uint32_t want = botmapdigest(*fresh);
    char line[96];
    snprintf(line, sizeof line, "fresh bot       slot %2d map %08x\n", fresh->self, want);
    report += line;
    int agree = 1, compared = 0;
    for (const CrowdMember& m : c.members) {
        // A rejoined bot downloaded the map recently, so its digest would say little about long
        // play.
        if (!m.bot || m.bot->disconnected || m.rejoined) continue;
        uint32_t d = botmapdigest(*m.bot);
        snprintf(line, sizeof line, "long-running %2d slot %2d map %08x%s\n", m.index, m.bot->self, d,
                 d == want ? "" : "  DIFFERS");
        report += line;
        compared++;
        if (d != want) agree = 0;
    }
    botdisconnect(*fresh, 300);
    // With nothing to compare the result is 0, so an empty comparison never passes as agreement.
    return compared ? agree : 0;
}

void crowdstop(Crowd& c) {
    for (CrowdMember& m : c.members)
        if (m.bot) botdisconnect(*m.bot, 300);
    c.members.clear();
}
