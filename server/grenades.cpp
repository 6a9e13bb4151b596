// Flight, bounce and explosion of the server's grenades.
#include "server/grenades.h"

#include <cmath>

#include "common/protocol/messages.h"
#include "server/netsend.h"
#include "server/rules.h"
#include "common/world/physics.h"
#include "common/world/query.h"
#include "common/world/raycast.h"

constexpr float GRENADE_DAMPING = 0.36f;  // every velocity component after a bounce
constexpr float BLAST_REACH = 16.0f;      // damage only strictly inside this box half size
constexpr float BLAST_DAMAGE = 4096.0f;   // damage = this / squared distance

bool grenadeadd(ServerState& s, int p, float fuse) {
    if (s.grenade_count >= MAXGRENADES) return false;
    const Player& pl = s.players[p];
    if (!(fuse >= 0.0f)) fuse = 0.0f;
    if (fuse > GRENADE_MAX_FUSE) fuse = GRENADE_MAX_FUSE;
    Grenade& g = s.grenades[s.grenade_count++];
    for (int i = 0; i < 3; i++) {
        g.pos[i] = pl.eye[i];
        g.vel[i] = pl.vel[i] + pl.forward[i];
    }
    g.explode_time = s.game_time + fuse;
    g.owner = p;
    return true;
}

// floor as an int, kept inside the int range (a reported player position may be anything finite).
static int floorint(float f) { return static_cast<int>(std::fmin(std::fmax(std::floor(f), -1073741824.0f), 1073741824.0f)); }

bool grenademove(const VoxelMap& m, Grenade& g, float dt) {
    g.vel[2] += dt;
    float old[3] = {g.pos[0], g.pos[1], g.pos[2]};
    float f = dt * 32.0f;
    for (int i = 0; i < 3; i++) g.pos[i] += g.vel[i] * f;
    int n[3], o[3];
    for (int i = 0; i < 3; i++) {
        n[i] = floorint(g.pos[i]);
        o[i] = floorint(old[i]);
    }
    if (!voxsolid(m, n[0], n[1], n[2])) return false;
    if (n[2] != o[2] && ((n[0] == o[0] && n[1] == o[1]) || !voxsolid(m, n[0], n[1], o[2])))
        g.vel[2] = -g.vel[2];
    else if (n[0] != o[0] && ((n[1] == o[1] && n[2] == o[2]) || !voxsolid(m, o[0], n[1], n[2])))
        g.vel[0] = -g.vel[0];
    else if (n[1] != o[1] && ((n[0] == o[0] && n[2] == o[2]) || !voxsolid(m, n[0], o[1], n[2])))
        g.vel[1] = -g.vel[1];
    for (int i = 0; i < 3; i++) {
        g.pos[i] = old[i];
        g.vel[i] *= GRENADE_DAMPING;
    }
    return true;
}

void grenadeexplode(ServerState& s, const Grenade& g) {
    int w = g.owner;
    int wteam = s.players[w].team;
    for (int j = 0; j < MAXPLAYERS; j++) {
        const Player& pj = s.players[j];
        if (!pj.alive) continue;
        if (j != w && pj.team == wteam) continue;
        float d[3] = {pj.eye[0] - g.pos[0], pj.eye[1] - g.pos[1], pj.eye[2] - g.pos[2]};
        bool near = true;
        for (float c : d) near = near && c > -BLAST_REACH && c < BLAST_REACH;
        if (!near) continue;
        if (!voxlineclear(s.world->map, pj.eye[0], pj.eye[1], pj.eye[2], g.pos[0], g.pos[1], g.pos[2])) continue;
        // A grenade right at an eye would divide by zero: the squared distance counts as at least 1.
        float dist2 = std::fmax(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], 1.0f);
        hurtplayer(s, j, w, static_cast<int>(BLAST_DAMAGE / dist2));
    }
    int b[3] = {floorint(g.pos[0]), floorint(g.pos[1]), floorint(g.pos[2])};
    // Above the top of the map (z below 0) there is nothing to blast, and a negative z cannot
    // travel in MSG_BLOCK, so such a blast is neither applied nor sent.
    if (b[0] < 0 || b[0] >= MAP_SIZE || b[1] < 0 || b[1] >= MAP_SIZE || b[2] < 0 || b[2] > 62) return;
    sendmsg(s, TO_ALL_PEERS, -1, MsgBlockServer{BLOCK_BLAST, b[0], b[1], b[2], 0});
    voxblast(*s.world, b[0], b[1], b[2]);
    if ((wteam == 0 && b[0] < 256) || (wteam == 1 && b[0] >= 256)) s.players[w].grief_time = s.now;
}

void grenadestep(ServerState& s) {
    for (int i = 0; i < s.grenade_count; i++) {
        if (s.grenades[i].explode_time < s.game_time) {
            Grenade g = s.grenades[i];
            s.grenade_count -= 1;
            s.grenades[i] = s.grenades[s.grenade_count];
            grenadeexplode(s, g);
        } else {
            grenademove(s.world->map, s.grenades[i], s.tick_delta);
        }
    }
}
