// Builds the server list page (see masterpage.h). The rows written here and the rows the
// script builds from servers.json have the same shape, so a refresh changes only the data.
#include "tools/master/masterpage.h"

namespace {

// Assembles the page by joining three fixed pieces of HTML with a summary line and table rows
// built from the current games. The first piece ends inside the summary paragraph, the second
// closes it and opens the table body, and the third closes the table and carries the refresh
// script, so they fit together only in that order. Names and addresses pass through htmlescape
// before they enter the markup, while the script fills its cells as plain text.
const char* const PAGE_HEAD = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Brickmire servers</title>
<style>
body { margin: 0; padding: 1rem; font: 16px/1.4 sans-serif; background: #1e2228; color: #e9e6df; }
h1 { margin: 0 0 0.3rem; font-size: 1.6rem; }
#summary { margin: 0 0 1rem; color: #b9b4a8; }
table { width: 100%; max-width: 52rem; border-collapse: collapse; }
th, td { padding: 0.55rem 0.5rem; text-align: left; border-bottom: 1px solid #3b414b; }
th { font-size: 0.85rem; color: #b9b4a8; font-weight: normal; }
td.name { font-weight: bold; overflow-wrap: anywhere; }
td.players { white-space: nowrap; }
td.address { font-family: monospace; color: #c8c3b8; }
a.join { display: inline-block; padding: 0.35rem 0.9rem; border-radius: 0.3rem; background: #4f8a3c;
         color: #fff; text-decoration: none; font-weight: bold; }
a.join:hover, a.join:focus { background: #62a64c; }
td.none { color: #b9b4a8; font-style: italic; }
#stale { color: #e0a040; }
@media (max-width: 34rem) {
  body { padding: 0.6rem; }
  th.address, td.address { display: none; }
}
</style>
</head>
<body>
<h1>Brickmire servers</h1>
<p id="summary">)";

// The ids summary, servers and stale in these pieces are what the script looks up, so renaming one
// here means renaming it there too.
const char* const PAGE_TABLE = R"(</p>
<table>
<thead><tr><th>Name</th><th>Players</th><th class="address">Address</th><th></th></tr></thead>
<tbody id="servers">
)";

// The first reload happens after one full interval. The interval is clamped, so refresh=0 becomes
// 1 second and refresh=9999 becomes 3600. Each reload builds a new table body, gives it the id
// servers again so the next reload can find it, and swaps it in whole. A failed reload leaves the
// old rows standing and only sets the notice, which the next success clears.
const char* const PAGE_TAIL = R"(</tbody>
</table>
<p id="stale"></p>
<script>
(function () {
  var asked = /[?&]refresh=(\d+)/.exec(location.search);
  var seconds = asked ? Math.min(Math.max(parseInt(asked[1], 10), 1), 3600) : 10;
  function cell(row, cls, text) {
    var td = row.insertCell();
    td.className = cls;
    td.textContent = text;
    return td;
  }
  function summary(games, players) {
    return games + (games === 1 ? ' game, ' : ' games, ') + players + (players === 1 ? ' player' : ' players');
  }
  function show(doc) {
    var body = document.createElement('tbody');
    body.id = 'servers';
    var players = 0;
    doc.servers.forEach(function (s) {
      var row = body.insertRow();
      cell(row, 'name', s.name);
      cell(row, 'players', s.players + ' / ' + s.maxplayers);
      cell(row, 'address', s.address);
      var link = document.createElement('a');
      link.className = 'join';
      link.href = 'brickmire://' + s.address;
      link.textContent = 'Join';
      row.insertCell().appendChild(link);
      players += s.players;
    });
    if (doc.servers.length === 0) cell(body.insertRow(), 'none', 'No games are running right now.').colSpan = 4;
    document.getElementById('servers').replaceWith(body);
    document.getElementById('summary').textContent = summary(doc.servers.length, players);
    document.getElementById('stale').textContent = '';
  }
  function refresh() {
    fetch('servers.json', {cache: 'no-store'})
      .then(function (r) { if (!r.ok) throw new Error(r.status); return r.json(); })
      .then(show)
      .catch(function () { document.getElementById('stale').textContent = 'The list could not be updated; trying again.'; });
  }
  setInterval(refresh, seconds * 1000);
})();
</script>
</body>
</html>
)";

// Must word the line exactly as the script's function of the same name does, or the text would
// change at the first reload. Only exactly 1 is singular: 1 and 0 give "1 game, 0 players".
std::string summary(size_t games, int players) {
    return std::to_string(games) + (games == 1 ? " game, " : " games, ") + std::to_string(players) +
           (players == 1 ? " player" : " players");
}

}  // namespace

// Reads each input character once and appends to a separate string, so the ampersand that starts a
// replacement is never escaped again.
std::string htmlescape(const std::string& text) {
    std::string out;
    // A lower bound, since each character yields at least one; replacements may still make the
    // string grow.
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// The rows keep the order of the given list, so sorting is up to the caller.
std::string masterpage(const std::vector<const MasterEntry*>& games) {
    std::string rows;
    int players = 0;
    for (const MasterEntry* e : games) {
        // Escaped once, then used both as cell text and inside the quoted link target.
        std::string address = htmlescape(mastergameaddress(*e));
        rows += "<tr><td class=\"name\">" + htmlescape(e->name) + "</td><td class=\"players\">" +
                std::to_string(e->players) + " / " + std::to_string(e->maxplayers) + "</td><td class=\"address\">" +
                address + "</td><td><a class=\"join\" href=\"brickmire://" + address + "\">Join</a></td></tr>\n";
        players += e->players;
    }
    // The cell spans the table's four columns; no row was added before it because the loop did not
    // run.
    if (games.empty()) rows = "<tr><td class=\"none\" colspan=\"4\">No games are running right now.</td></tr>\n";
    return PAGE_HEAD + summary(games.size(), players) + PAGE_TABLE + rows + PAGE_TAIL;
}
