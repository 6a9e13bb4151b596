// The text feed shared by the message handlers, chat and the HUD.
#include "client/game/feed.h"

#include <cstring>

#include "client/game/clientgame.h"

void feedadd(ClientGame& g, const char* text, int color) {
    memmove(&g.feed[1], &g.feed[0], sizeof(FeedLine) * (FEEDLINES - 1));
    FeedLine& line = g.feed[0];
    size_t n = strnlen(text, FEEDTEXT - 1);
    memcpy(line.text, text, n);
    line.text[n] = 0;
    line.color = color;
    line.expiry = g.clock + FEED_LIFE;
}

uint32_t feedcolor(int color) {
    static constexpr uint32_t colors[5] = {0xCCCCFF, 0xCCFFCC, 0x0000FF, 0x00FF00, 0xFF0000};
    return (color >= 0 && color < 5) ? colors[color] : colors[FEED_RED];
}

void feedexpire(ClientGame& g) {
    for (FeedLine& line : g.feed)
        if (line.text[0] && g.clock > line.expiry) line.text[0] = 0;
}
