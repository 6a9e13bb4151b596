// The play behaviour's part in the match: the role a bot takes as the Intel changes hands
// (attack, gather with the other attackers before the enemy Intel, defend, carry home, escort
// the own carrier, hunt the enemy carrier, go home to refill) with the place it heads for, and
// the team it joins or moves to so the teams stay even.
#pragma once
#include "tools/bot/play.h"

// Seconds an attacker waits at most, in one life, for its team mates before the enemy Intel.
constexpr float GATHER_SECONDS = 10.0f;

// The role for the state of the match as the bot knows it, and the place (x, y, floor z) it
// heads for. `gathered`: seconds this bot has already waited for team mates in this life.
BotRole rolechoose(const Bot& b, const Player& me, int goal[3], float gathered = 0.0f);

// The team a newcomer joins: the one with fewer players (Blue on a tie).
int roleteamtojoin(const Bot& b);

// True when this bot should change team now: its team has two or more players more than the
// other, and it is the one of them with the highest slot (every bot sees the same players, so
// only one moves), not carrying the Intel.
bool roleteamswitch(const Bot& b, const Player& me);

const char* rolename(BotRole r);
