// The text feed shared by the message handlers, chat and the HUD.
#include "client/game/feed.h"

#include <cstring>

#include "client/game/clientgame.h"

namespace {

// Shifts the lines from at down one place and writes the new one there. at must lie in
// 0..FEEDLINES - 1; with at 0 the last line is overwritten.
void feedinsert(ClientGame& g, int at, const char* text, int color, int kill) {
    memmove(&g.feed[at + 1], &g.feed[at], sizeof(FeedLine) * (FEEDLINES - 1 - at));
    FeedLine& line = g.feed[at];
    size_t n = strnlen(text, FEEDTEXT - 1);
    memcpy(line.text, text, n);
    line.text[n] = 0;
    line.color = color;
    line.expiry = g.clock + FEED_LIFE;
    line.kill = kill;
}

}  // namespace

void feedadd(ClientGame& g, const char* text, int color) {
    int at = 0;
    // Expiry minus FEED_LIFE is when the line was added: a kill added at 100 s expires at 110 and
    // holds its place until 104.
    while (at < KILL_KEPT && g.feed[at].kill && g.feed[at].text[0] && g.feed[at].expiry - FEED_LIFE + KILL_YOUNG > g.clock)
        at++;
    feedinsert(g, at, text, color, 0);
}

void feedkill(ClientGame& g, const char* text, int color) { feedinsert(g, 0, text, color, 1); }

uint32_t feedcolor(int color) {
    static constexpr uint32_t colors[6] = {0xCCCCFF, 0xCCFFCC, 0x0000FF, 0x00FF00, 0xFF0000, 0xC8C8C8};
    return (color >= 0 && color < 6) ? colors[color] : colors[FEED_RED];
}

void feedexpire(ClientGame& g) {
    // Only the text is cleared; the slot keeps its place.
    for (FeedLine& line : g.feed)
        if (line.text[0] && g.clock > line.expiry) line.text[0] = 0;
}
