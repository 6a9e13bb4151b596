// Slot removal, kicks with their ban, and the kick vote.
#include "server/removal.h"

#include <algorithm>
#include <cstdio>

#include "server/print.h"
#include "server/join.h"
#include "server/netsend.h"
#include "server/rules.h"

// Empties player slots and runs the kick vote. votestart sets a target and a deadline, votecast
// counts one vote per slot and calls removeplayer with a ban once enough are in, and voteexpire
// drops a vote that ran out of time. They share vote_target, where -1 means that no vote is
// running.
void removeplayer(ServerState& s, int p, bool ban) {
    if (p < 0 || p >= MAXPLAYERS) return;
    Player& pl = s.players[p];
    if (!pl.ingame) return;
    ENetPeer* peer = pl.connection;
    if (ban) {
        if (peer) s.banned_host = peer->address.host;
        char text[64];
        snprintf(text, sizeof text, "%s kicked", pl.name);
        // The peer goes first, so the kicked client gets no farewell, not even this text.
        if (peer) {
            peer->data = nullptr;
            enet_peer_reset(peer);
            pl.connection = nullptr;
        }
        sendservertext(s, text);
        serverprint(s, "\nPlayer %i kicked\n", p);
        logevent(s.log, "kick slot %d (%s) from %s", p, pl.name, peer ? addresstext(s.banned_host).c_str() : "-");
        if (s.vote_target == p) s.vote_target = -1;
    } else {
        serverprint(s, "\nPlayer %i disconnected\n", p);
        logevent(s.log, "leave slot %d (%s)", p, pl.name);
    }
    joinqueuerelease(s, p);
    s.player_count -= 1;
    pl.ingame = 0;
    pl.alive = 0;
    s.master.count_changed = 1;
    serverecholine(s);
    // Whether or not the player had joined, nothing arriving later on the old peer may reach
    // this slot: a newcomer may take it over.
    if (peer) peer->data = nullptr;
    pl.connection = nullptr;
    if (pl.team == 0 || pl.team == 1) {
        // ingame is already 0, so receives passes over this slot and only the remaining players
        // are told.
        sendmsg(s, TO_ALL_PEERS, -1, MsgLeave{p});
        dropintel(s, p);
    }
}

// Two fifths of the players, rounded down, but at least 2: 12 players give 4.8 and so 4, while 3
// give 1.2 and so 2.
int votesneeded(int players) { return static_cast<int>(std::max(0.4f * static_cast<float>(players), 2.0f)); }

void votestart(ServerState& s, int n) {
    s.vote_end = s.now + 30;
    s.vote_target = n;
    // Resetting the count is enough to forget old voters, since only the first vote_count entries
    // are read.
    s.vote_count = 0;
    char text[96];
    snprintf(text, sizeof text, "Votecast against %s Chat /y for yes", s.players[n].name);
    sendservertext(s, text);
}

void votecast(ServerState& s, int v) {
    for (int i = 0; i < s.vote_count; i++)
        if (s.voters[i] == v) return;
    s.vote_count += 1;
    int needed = votesneeded(s.player_count);
    logevent(s.log, "vote yes by slot %d (%s): %d of %d", v, s.players[v].name, s.vote_count, needed);
    if (s.vote_count >= needed) {
        removeplayer(s, s.vote_target, true);
        // removeplayer returns early if the target's slot is already empty, so the vote is ended
        // here in any case.
        s.vote_target = -1;
        return;
    }
    // The count is already raised, so the first vote goes to index 0. The deciding vote returns
    // above and is not stored.
    s.voters[s.vote_count - 1] = v;
    char text[64];
    snprintf(text, sizeof text, "Need %i more votes", needed - s.vote_count);
    sendservertext(s, text);
}

void voteexpire(ServerState& s) {
    // The last second still counts: a vote begun at 100 ends at 130 and expires at 131.
    if (s.vote_target >= 0 && s.now > s.vote_end) {
        sendservertext(s, "Votecast Over");
        logevent(s.log, "vote against slot %d (%s) over", s.vote_target, s.players[s.vote_target].name);
        s.vote_target = -1;
    }
}
