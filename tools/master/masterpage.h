// The server list web page: one self-contained HTML document (inline style and script, no
// external resources) listing the games busiest first with a Join link each. Its script
// reloads the rows from servers.json every 10 s (or every `refresh` seconds given in the
// page's query, 1..3600) without reloading the page.
#pragma once
#include <string>
#include <vector>

#include "tools/master/masterlist.h"

// Text made safe inside HTML elements and attribute values.
std::string htmlescape(const std::string& text);

// The page with the rows of these games already in it.
std::string masterpage(const std::vector<const MasterEntry*>& games);
