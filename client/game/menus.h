// Keys that are not movement or tools: chat entry, the team and weapon screens, quitting,
// saving the map, the volume, the map view; and the frame's key step that runs them in order.
#pragma once

struct ClientGame;

constexpr const char* SAVED_MAP = "vxl/lastsav.vxl";

// One frame's key handling: typed is this frame's character (0 when none). Sets
// g.quitrequested when Escape asks the window to close.
void keysandmenus(ClientGame& g, int typed);
// Chat entry with one typed character; returns true while chat is open (or just opened), in
// which case the rest of the frame's key handling is skipped.
bool chatkeys(ClientGame& g, int typed);
// F1: writes the map; true when saved.
bool savemap(ClientGame& g);
